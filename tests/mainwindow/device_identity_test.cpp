// A device's values are shown, logged and written only with the scale factors, phase count and signed
// family read from that device: after a device change or a connect its identity is read before its values,
// and a typed value those fields scale is refused until then.
#include "link/command_codes.h"
#include "logging/data_log.h"
#include "logging/logging_parts.h"
#include "pages/main/main_page.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"
#include "sim/chain_file.h"
#include "tests/support/window_on_line.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

constexpr int MaxPowerRegister = 33595;
constexpr int OutputPowerRegister = 0xC000; // the total output power, first word of the AC block
constexpr int VersionBlock = 40963;
constexpr int ModelTypeRegister = 25338;

// What a device reports of itself, and the total output power word it sends.
struct Identity {
    std::uint16_t ScaleWord;
    std::uint16_t Phases;
    std::uint16_t ModelType;
    std::uint16_t OutputPower;
};

// A three-phase inverter: power x10, voltage /100.
constexpr Identity ThreePhase{0x101A, 3, 0x1203, 6540};
// A single-phase inverter of a signed family: power x100, voltage and AC current /10, sending -16.
constexpr Identity SignedSinglePhase{0x2824, 1, 0x2003, 0xFFF0};
// Power x10 only.
constexpr Identity PowerTimesTen{0x0018, 3, 0x1203, 6540};

// Devices 1 and 4 with the "Main" page's map, listed in the tree at 38400 baud, "Standard" mode, the first
// family's code entered; the Main page's panels shown.
class IdentityWindow : public test::WindowOnLine {
protected:
    void SetUp() override {
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(ChainText, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        root.writeProfile({QStringLiteral("[AccessCode]"), QStringLiteral("Family1=9826")});
        root.addModeFolder(QStringLiteral("Standard"));
        ASSERT_TRUE(root.writeFile(QStringLiteral("profile/ConfigModel.csv"),
                                   "Model,Text,Note\r\nLimit,33584,W\r\n"));
        createPolledWindow(MainPagePanelNames());
        form->resize(1280, 900);
        form->show();
        QApplication::processEvents();
        form->DeviceList.Count = 2;
        for (const std::size_t k : {0u, 1u}) {
            const int id = k == 0 ? 1 : 4;
            form->DeviceList.Ids[k] = id;
            form->DeviceList.BaudCodes[k] = 3;
            form->Bus.BaudCodeById[id] = 3;
        }
        form->IdTreeRoot = new QTreeWidgetItem(form->TreeView, QStringList(QStringLiteral("Inverters")));
        form->BuildIdTree();
        form->Combo_SelectMode->setCurrentIndex(form->Combo_SelectMode->findText(QStringLiteral("Standard")));
        form->Radio_ComRS485->setChecked(true);
        form->Radio_SendSingle->setChecked(true);
        form->EnteredFamilyCode = QStringLiteral("9826");
        form->Combo_COM->setEditText(QStringLiteral("sim"));
    }

    const char *ChainText = "[Device1]\nId=1\nBaudCode=3\nMap=main_page.ini\n"
                            "[Device4]\nId=4\nBaudCode=3\nMap=main_page.ini\n";

    void give(int id, const Identity &d) {
        chain.setInput(id, VersionBlock + 32, d.ScaleWord);
        chain.setInput(id, VersionBlock + 24, d.Phases);
        chain.setHolding(id, ModelTypeRegister, d.ModelType);
        chain.setInput(id, OutputPowerRegister, d.OutputPower);
    }

    void showPanels(const QStringList &names, bool identityShown = true) {
        for (const QString &name : names)
            form->panel(name)->setHidden(false);
        form->panel(QStringLiteral("Group_Version"))->setHidden(!identityShown);
        QApplication::processEvents();
    }

    // A double click on the device's node, as the tree delivers it.
    void choose(int id) {
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            if (form->IdTreeRoot->child(k)->text(0) ==
                QStringLiteral("ID:%1").arg(id, 3, 10, QLatin1Char('0')))
                form->TreeView->setCurrentItem(form->IdTreeRoot->child(k));
        form->TreeViewDblClick();
    }

    // Enter in the maximum power's edit: whether a write was queued, and the message shown if any.
    bool typeMaxPower(const char *watts, QString &message) {
        const qsizetype before = shown.Messages.size();
        form->Bus.PendingCommand.clear();
        auto *edit = child<QLineEdit>("Edit_MaxPower");
        edit->setText(QLatin1String(watts));
        emit edit->returnPressed();
        message = shown.Messages.size() > before ? shown.Messages.last() : QString();
        return form->Bus.PendingCommand.Command != 0;
    }

    // The text of every label that shows a value in its live colour, by name.
    QHash<QString, QString> liveValues() const {
        QHash<QString, QString> out;
        for (QLabel *l : form->findChildren<QLabel *>())
            if (GetValueColour(l) == ValueColour::Blue && l->text() != QLatin1String("??") &&
                !l->objectName().isEmpty())
                out.insert(l->objectName(), l->text());
        return out;
    }

    // A read request of device id for the register was sent since the request numbered from.
    bool readSent(int id, int reg, std::size_t from) const {
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = from; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() == 8 && b[0] == id && (b[1] == 3 || b[1] == 4) &&
                ((b[2] << 8) | b[3]) + 1 == reg)
                return true;
        }
        return false;
    }
};

struct ChangeRow {
    const char *Name;
    Identity From; // device 1
    Identity To;   // device 4
    bool IdentityShown;
    const char *OutputPower; // device 4's total output power shown
    const char *MaxPower;    // device 4's 10,000 as shown
    int Written;             // 33595 after 9000 W typed once device 4 is read
};

void PrintTo(const ChangeRow &r, std::ostream *os) {
    *os << r.Name;
}

class DeviceChangeInAPass : public IdentityWindow, public ::testing::WithParamInterface<ChangeRow> {};

// Device 4 is chosen in pass 3 while device 1's AC block is read. From then to the end of that pass every
// label in its live colour shows what device 4 shows after two whole passes of its own; a maximum power typed
// at the choice is refused with nothing queued, and one typed once device 4 is read is written with its own
// factor.
TEST_P(DeviceChangeInAPass, LiveLabelsAndTypedMaxPowerUseTheNewDevicesOwnFields) {
    const ChangeRow &row = GetParam();
    give(1, row.From);
    give(4, row.To);
    showPanels(MainPagePanelNames(), row.IdentityShown);
    bool chosen = false;
    bool looking = false;
    QString refusal;
    bool queuedAtChoice = true;
    QHash<QString, QString> afterChange;
    clock.setPumpHook([&] {
        if (!chosen && passes == 2 && readSent(1, OutputPowerRegister, link.Serial->Writes.size() - 1)) {
            chosen = true;
            looking = true;
            choose(4);
            queuedAtChoice = typeMaxPower("9000", refusal);
            // A write taken would hold back the rest of the pass's reads, whose labels are looked at.
            form->Bus.PendingCommand.clear();
        }
        if (!looking)
            return;
        const QHash<QString, QString> now = liveValues();
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            if (!afterChange.contains(it.key()))
                afterChange.insert(it.key(), it.value());
    });
    QHash<QString, QString> final;
    bool queuedAfterRead = false;
    QString afterReadMessage;
    betweenPasses = [&](int pass) {
        if (pass == 3)
            looking = false;
        if (pass == 5) {
            final = liveValues();
            queuedAfterRead = typeMaxPower("9000", afterReadMessage);
        }
    };
    lastPass = 6;
    form->OpenPortClick();
    lastPassLabels.putBack();
    clock.setPumpHook({});

    ASSERT_TRUE(chosen);
    EXPECT_FALSE(queuedAtChoice);
    EXPECT_TRUE(refusal.contains(QLatin1String("still being read"))) << refusal.toStdString();
    QStringList wrong;
    for (auto it = afterChange.constBegin(); it != afterChange.constEnd(); ++it)
        if (final.value(it.key()) != it.value())
            wrong << it.key() + " \"" + it.value() + "\" for \"" + final.value(it.key()) + "\"";
    EXPECT_EQ(wrong.join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(final.value(QStringLiteral("Label_TotalOutputPower")).toStdString(), row.OutputPower);
    EXPECT_EQ(final.value(QStringLiteral("Label_MaxPower")).toStdString(), row.MaxPower);
    EXPECT_TRUE(queuedAfterRead) << afterReadMessage.toStdString();
    EXPECT_EQ(chain.holding(4, MaxPowerRegister).value_or(0), row.Written);
    EXPECT_EQ(chain.holding(1, MaxPowerRegister).value_or(0), 10000);
}

INSTANTIATE_TEST_SUITE_P(
    PairsOfModels, DeviceChangeInAPass,
    ::testing::Values(ChangeRow{"Alike", ThreePhase, ThreePhase, true, "65400W", "100,000 W", 900},
                      ChangeRow{"ThreePhaseToSignedSinglePhase", ThreePhase, SignedSinglePhase, true,
                                "-1600W", "1000,000 W", 90},
                      ChangeRow{"SignedSinglePhaseToThreePhase", SignedSinglePhase, ThreePhase, true,
                                "65400W", "100,000 W", 900},
                      ChangeRow{"AlikeIdentityPanelHidden", PowerTimesTen, PowerTimesTen, false, "65400W",
                                "100,000 W", 900}),
    [](const ::testing::TestParamInfo<ChangeRow> &info) { return std::string(info.param.Name); });

// A maximum power typed while a register dump holds the line, after the other device was chosen, is
// refused with nothing queued; once that device is read, the same value is written with its factor.
using TypedDuringADump = IdentityWindow;

TEST_F(TypedDuringADump, IsRefusedUntilTheNewDeviceIsRead) {
    give(1, SignedSinglePhase);
    give(4, ThreePhase);
    showPanels(MainPagePanelNames());
    bool chosen = false;
    bool queuedInDump = true;
    QString refusal;
    clock.setPumpHook([&] {
        if (chosen || form->RunningCommand.Command != C::SaveGridSettings)
            return;
        chosen = true;
        choose(4);
        queuedInDump = typeMaxPower("9000", refusal);
    });
    bool queuedAfterRead = false;
    QString afterReadMessage;
    betweenPasses = [&](int pass) {
        if (pass == 2)
            form->Bus.PostCommand(C::SaveGridSettings);
        if (pass == 4)
            queuedAfterRead = typeMaxPower("9000", afterReadMessage);
    };
    lastPass = 5;
    form->OpenPortClick();
    clock.setPumpHook({});

    ASSERT_TRUE(chosen) << "the dump never held the line";
    EXPECT_FALSE(queuedInDump);
    EXPECT_TRUE(refusal.contains(QLatin1String("still being read"))) << refusal.toStdString();
    EXPECT_TRUE(queuedAfterRead) << afterReadMessage.toStdString();
    EXPECT_EQ(chain.holding(4, MaxPowerRegister).value_or(0), 900);
    EXPECT_EQ(chain.holding(1, MaxPowerRegister).value_or(0), 10000);
}

// A device that refuses the model type (an exception) is read once its version block is: a typed maximum
// power is written with its factor.
using ModelTypeRefused = IdentityWindow;

TEST_F(ModelTypeRefused, TypedMaxPowerIsTakenOnceTheVersionBlockIsRead) {
    give(1, SignedSinglePhase);
    give(4, ThreePhase);
    chain.addFault({sim::FaultKind::ExceptionReply, 4, -1, 2, 0, ModelTypeRegister, 3});
    showPanels(MainPagePanelNames(), false);
    bool queued = false;
    QString message;
    betweenPasses = [&](int pass) {
        if (pass == 1)
            choose(4);
        if (pass == 2)
            queued = typeMaxPower("9000", message);
    };
    lastPass = 3;
    form->OpenPortClick();
    lastPassLabels.putBack();

    EXPECT_TRUE(queued) << message.toStdString();
    EXPECT_EQ(chain.holding(4, MaxPowerRegister).value_or(0), 900);
    EXPECT_EQ(text(QStringLiteral("Label_TotalOutputPower")).toStdString(), "65400W");
}

// The first reply to the new device's identity is spoilt: for the rest of that pass its scaled values keep
// their not-read look and a running data log writes none of them; the next pass reads the identity and
// shows them.
using SpoiltIdentityReply = IdentityWindow;

TEST_F(SpoiltIdentityReply, ScaledValuesWaitAndTheLogWritesNoneOfThem) {
    give(1, ThreePhase);
    give(4, SignedSinglePhase);
    showPanels(MainPagePanelNames(), false);
    DataLog *log = form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    auto *power = child<QLabel>("Label_TotalOutputPower");
    bool chosen = false;
    bool looking = false;
    QStringList shownBeforeRead;
    clock.setPumpHook([&] {
        if (!chosen && passes == 2 && readSent(1, OutputPowerRegister, link.Serial->Writes.size() - 1)) {
            chosen = true;
            looking = true;
            chain.addFault({sim::FaultKind::BadCrc, 4, 1, 0, 0, VersionBlock, 4});
            choose(4);
        }
        if (!looking)
            return;
        if (GetValueColour(power) == ValueColour::Blue && power->text() != QLatin1String("??"))
            shownBeforeRead << power->text();
        log->Timer_RecordTimer();
    });
    QString afterPass;
    betweenPasses = [&](int pass) {
        if (pass == 1) {
            shown.Inputs.push_back(QStringLiteral("86400")); // no real tick while the test runs
            log->Image_DataLogClick();
            showPanels(MainPagePanelNames(), false);
        }
        if (pass == 3)
            looking = false;
        if (pass == 4)
            afterPass = power->text();
    };
    emit form->Combo_SelectMode->activated(form->Combo_SelectMode->currentIndex());
    showPanels(MainPagePanelNames(), false);
    lastPass = 4;
    form->OpenPortClick();
    clock.setPumpHook({});

    ASSERT_TRUE(chosen);
    EXPECT_EQ(shownBeforeRead.join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(afterPass.toStdString(), "-1600W");
    QFile file(log->Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Rows of device 4 taken before its identity was read: no power in them, in any unit.
    QStringList powers;
    int rows = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 3 || fields[1] != "4")
            continue;
        ++rows;
        for (const QByteArray &f : fields)
            if (f.endsWith("W"))
                powers << QString::fromLatin1(f);
    }
    EXPECT_GT(rows, 0);
    EXPECT_EQ(powers.join(QStringLiteral(", ")).toStdString(), "");
}

// Another Connect with only the Config page's energy panels shown: a single-phase inverter's energies are
// scaled by its own phase count from the first pass.
class ReconnectOnConfigPage : public IdentityWindow {
protected:
    void SetUp() override {
        ChainText = "[Device1]\nId=1\nBaudCode=3\nMap=main_page.ini\nMap=family1.ini\n"
                    "[Device4]\nId=4\nBaudCode=3\nMap=main_page.ini\n";
        IdentityWindow::SetUp();
    }
};

TEST_F(ReconnectOnConfigPage, EnergiesUseTheSinglePhaseFactor) {
    give(1, Identity{0x0002, 1, 0x1203, 6540});
    showPanels(MainPagePanelNames());
    const QStringList energy{QStringLiteral("Group_DailyEnergy"), QStringLiteral("Group_MonthlyEnergy")};
    betweenPasses = [&](int pass) {
        if (pass == 2)
            form->ClosePortClick();
    };
    lastPass = 10;
    form->OpenPortClick();
    for (const QString &name : MainPagePanelNames())
        form->panel(name)->setHidden(true);
    showPanels(energy, false);
    QStringList months;
    betweenPasses = [&](int pass) {
        if (pass != 1)
            return;
        for (QLabel *l : form->findChildren<QLabel *>())
            if (l->objectName().startsWith(QLatin1String("Label_EnergyMonth")) &&
                GetValueColour(l) == ValueColour::Blue)
                months << l->text().section(QStringLiteral(":  "), 1);
    };
    passes = 0;
    lastPass = 1;
    form->OpenPortClick();

    ASSERT_FALSE(months.isEmpty());
    EXPECT_TRUE(months.contains(QStringLiteral("610.000 KWh")))
        << months.join(QStringLiteral(" | ")).toStdString();
}

// Device 4 read, the Upgrade page takes the line, and a mode choice hands it back selecting device 1 (the
// identity panel hidden): a maximum power typed at once is refused, and device 1's values show with its own
// factors.
using HandOver = IdentityWindow;

TEST_F(HandOver, AModeChoiceAfterTheUpgradePageReadsTheFirstDevicesIdentity) {
    give(1, ThreePhase);
    give(4, SignedSinglePhase);
    showPanels(MainPagePanelNames(), false);
    betweenPasses = [&](int pass) {
        if (pass == 1)
            choose(4);
        if (pass == 3)
            emit form->Image_Firmware->clicked();
    };
    lastPass = 10;
    form->OpenPortClick();
    ASSERT_TRUE(form->connected());

    // The new loop starts from the event queue: the value is typed before it.
    QString power, maxPower;
    betweenPasses = [&](int pass) {
        if (pass == lastPass) {
            power = text(QStringLiteral("Label_TotalOutputPower"));
            maxPower = text(QStringLiteral("Label_MaxPower"));
        }
    };
    passes = 0;
    lastPass = 2;
    form->Combo_SelectMode->setCurrentIndex(form->Combo_SelectMode->findText(QStringLiteral("Standard")));
    emit form->Combo_SelectMode->activated(form->Combo_SelectMode->currentIndex());
    form->EnteredFamilyCode = QStringLiteral("9826");
    QString refusal;
    const bool queued = typeMaxPower("9000", refusal);
    for (int k = 0; k < 10 && passes < lastPass; ++k)
        QApplication::processEvents();

    EXPECT_FALSE(queued);
    EXPECT_TRUE(refusal.contains(QLatin1String("still being read"))) << refusal.toStdString();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(power.toStdString(), "65400W");
    EXPECT_EQ(maxPower.toStdString(), "100,000 W");
}

// A Disconnect forgets the device's fields with what it showed.
using FieldsAtDisconnect = IdentityWindow;

TEST_F(FieldsAtDisconnect, AreResetToTheDefaults) {
    give(1, SignedSinglePhase);
    showPanels(MainPagePanelNames());
    int phasesRead = -1;
    betweenPasses = [&](int pass) {
        if (pass == 2) {
            phasesRead = form->PhaseCount;
            form->ClosePortClick();
        }
    };
    lastPass = 10;
    form->OpenPortClick();

    EXPECT_EQ(phasesRead, 1);
    const ScaleFactors defaults;
    EXPECT_EQ(form->ScaleFactors.PowerMultiplier, defaults.PowerMultiplier);
    EXPECT_EQ(form->ScaleFactors.VoltageDivisor, defaults.VoltageDivisor);
    EXPECT_EQ(form->ScaleFactors.EnergyMultiplier, defaults.EnergyMultiplier);
    EXPECT_EQ(form->PhaseCount, 0);
    EXPECT_EQ(form->StringCount, 0);
    EXPECT_EQ(form->SignedValues, 0);
}

} // namespace
} // namespace hvn
