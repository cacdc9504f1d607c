// Another device chosen in the tree while an operation holds the line: from that moment until the device
// the tree then marks has been read, no label shows in its live colour a value read from the device shown
// before; then the device marked shows its own values live.
#include "link/command_codes.h"
#include "logging/data_log.h"
#include "logging/logging_parts.h"
#include "pages/main/main_page.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"
#include "sim/chain_file.h"
#include "sim/radio_modem.h"
#include "tests/support/sim_socket_link.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

constexpr int IdentityRegister = 802; // the first read of every pass
constexpr int MaxPowerRegister = 33595;

enum class Choice { DoubleClick, Keys };

class DeviceChangeWindow;

struct Operation {
    const char *Name;
    std::function<void(DeviceChangeWindow &)> Start; // queues it for the end of the pass
    int ShownAfter;                                  // the device the tree marks once it has ended
};

struct Row {
    Operation Op;
    Choice How;
};

void PrintTo(const Row &r, std::ostream *os) {
    *os << r.Op.Name << (r.How == Choice::Keys ? ", keys" : ", double click");
}

// The tree lists the devices (all at 38400 baud) in "Standard" mode on the RS-485 line, with the first
// family's code entered.
void listOnTheLine(TForm_Main &form, std::initializer_list<int> ids) {
    form.DeviceList.Count = static_cast<int>(ids.size());
    std::size_t k = 0;
    for (const int id : ids) {
        form.DeviceList.Ids[k] = id;
        form.DeviceList.BaudCodes[k++] = 3;
        form.Bus.BaudCodeById[id] = 3;
    }
    if (!form.IdTreeRoot)
        form.IdTreeRoot = new QTreeWidgetItem(form.TreeView, QStringList(QStringLiteral("Inverters")));
    qDeleteAll(form.IdTreeRoot->takeChildren());
    form.BuildIdTree();
    form.Combo_SelectMode->setCurrentIndex(form.Combo_SelectMode->findText(QStringLiteral("Standard")));
    form.Radio_ComRS485->setChecked(true);
    form.Radio_SendSingle->setChecked(true);
    form.EnteredFamilyCode = QStringLiteral("9826");
}

// Devices 1 and 4 with the "Main" page's map; device 4 is the second family's single-phase inverter and
// takes 5,500 W. The window lists both, shows the Main page's panels and connects through "Connect".
class DeviceChangeWindow : public test::WindowOnLine {
public:
    void type(const char *edit, const char *text) const {
        auto *e = child<QLineEdit>(edit);
        e->setText(QLatin1String(text));
        emit e->returnPressed();
    }
    std::unique_ptr<TForm_Main> &window() { return form; }
    using test::WindowOnLine::root;
    using test::WindowOnLine::shown;

protected:
    void SetUp() override {
        const char *text = "[Device1]\nId=1\nBaudCode=3\nSerial=HV10K3P241200001\nMap=main_page.ini\n"
                           "Map=family1.ini\n"
                           "[Device4]\nId=4\nBaudCode=3\nSerial=HJ55K1P241200004\nMap=main_page.ini\n"
                           "Map=family2a.ini\nMap=family2.ini\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        chain.setHolding(4, MaxPowerRegister, 5500);
        // Typed settings ask for the access code, entered below.
        root.writeProfile({QStringLiteral("[AccessCode]"), QStringLiteral("Family1=9826")});
        root.addModeFolder(QStringLiteral("Standard"));
        ASSERT_TRUE(root.writeFile(QStringLiteral("profile/ConfigModel.csv"),
                                   "Model,Text,Note\r\nDC injection,33577,s\r\nLimit,33584,W\r\n"));
        ASSERT_TRUE(root.writeFile(QStringLiteral("setting.csv"),
                                   "Model,Text,Note\r\nDC injection,33577,12\r\nLimit,33584,900\r\n"
                                   "DC injection,33577,10\r\nLimit,33584,1000\r\nConst,829,2300\r\n"));

        createPolledWindow(MainPagePanelNames());
        form->resize(1280, 900);
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
        listOnTheLine(*form, {1, 4});
        showMainPage();
    }

public:
    // The mode folder has no layout of its own.
    void showMainPage() {
        for (const QString &name : MainPagePanelNames())
            form->panel(name)->setHidden(false);
        QApplication::processEvents();
    }

    QTreeWidgetItem *node(int id) const {
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            if (form->IdTreeRoot->child(k)->text(0) ==
                QStringLiteral("ID:%1").arg(id, 3, 10, QLatin1Char('0')))
                return form->IdTreeRoot->child(k);
        return nullptr;
    }

    // The technician's choice of a device, as the window system delivers it.
    void choose(Choice how, int id = 4) {
        QTreeWidgetItem *target = node(id);
        ASSERT_NE(target, nullptr);
        if (how == Choice::DoubleClick) {
            const QPoint at = form->TreeView->visualItemRect(target).center();
            QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                               form->TreeView->viewport()->mapTo(form.get(), at));
            return;
        }
        // The wait window some operations show has the keyboard: the technician brings the window back
        // first, with the focus in the tree.
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        form->TreeView->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->windowHandle(), Qt::Key_Home);
        for (int k = 0; k < 3 && form->TreeView->currentItem() != target; ++k)
            QTest::keyClick(form->windowHandle(), Qt::Key_Down);
        ASSERT_EQ(form->TreeView->currentItem(), target);
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    }

    // The text of every label that shows a value, by label.
    QHash<QLabel *, QString> values() const {
        QHash<QLabel *, QString> out;
        for (QLabel *l : form->findChildren<QLabel *>())
            if (GetValueColour(l) != ValueColour::None && l->text() != QLatin1String("??"))
                out.insert(l, l->text());
        return out;
    }

    // Labels in their live colour that show what they showed of the last device.
    QStringList liveFromLast(const QHash<QLabel *, QString> &last) const {
        QStringList out;
        for (auto it = last.constBegin(); it != last.constEnd(); ++it)
            if (GetValueColour(it.key()) == ValueColour::Blue && it.key()->text() == it.value())
                out << it.key()->objectName() + QStringLiteral(" \"") + it.value() + QLatin1Char('"');
        return out;
    }

    // A request for the first register of a pass to that device since the request numbered from.
    bool passReadSent(int id, std::size_t from) const {
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = from; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() == 8 && b[0] == id && b[1] == 3 &&
                ((b[2] << 8) | b[3]) + 1 == IdentityRegister)
                return true;
        }
        return false;
    }

    QString markedNode() const {
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            if (form->IdTreeRoot->child(k)->font(0).bold())
                return form->IdTreeRoot->child(k)->text(0);
        return {};
    }
};

class DeviceChangeValues : public DeviceChangeWindow, public ::testing::WithParamInterface<Row> {};

// The operation is queued at the end of pass 2 and runs after it; device 4 is chosen at the first moment
// the operation waits for the line. Every moment the window could paint, from then until the device marked
// is read in the next pass, is looked at.
TEST_P(DeviceChangeValues, NothingOfTheLastDeviceShowsLiveUnderTheNewOne) {
    const Row &row = GetParam();
    QHash<QLabel *, QString> last;
    QStringList shownLive;
    QSet<QString> seen; // each label and value once, at the first moment it showed
    int queued = 0;
    bool chosen = false;
    bool looking = false;
    std::size_t chosenAt = 0;
    const auto look = [&](const char *when) {
        for (const QString &l : liveFromLast(last))
            if (!seen.contains(l)) {
                seen.insert(l);
                shownLive << l + QStringLiteral(" (") + QLatin1String(when) + QLatin1Char(')');
            }
    };
    clock.setPumpHook([&] {
        if (queued != 0 && !chosen && form->Bus.PendingCommand.Command == 0 &&
            form->RunningCommand.Command == queued) {
            chosen = true;
            last = values();
            chosenAt = link.Serial->Writes.size();
            choose(row.How);
            looking = true;
        }
        if (!looking)
            return;
        look("while the line is held or the device marked is not yet read");
        looking = !passReadSent(row.Op.ShownAfter, chosenAt);
    });
    betweenPasses = [&](int pass) {
        if (pass != 2)
            return;
        row.Op.Start(*this);
        queued = form->Bus.PendingCommand.Command;
    };
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    lastPass = 5;
    form->OpenPortClick();
    lastPassLabels.putBack();
    clock.setPumpHook({});

    ASSERT_NE(queued, 0) << "nothing queued; passes " << passes << ": "
                         << shown.Messages.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(chosen) << "the operation never waited for the line";
    EXPECT_FALSE(looking) << "the device marked was never read";
    EXPECT_EQ(shownLive.join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(markedNode().toStdString(),
              QStringLiteral("ID:%1").arg(row.Op.ShownAfter, 3, 10, QLatin1Char('0')).toStdString());
    // The values of the device marked, live: the identity and the maximum power differ between the two.
    for (const char *name : {"Label_KavelSN", "Label_Display_Rev", "Label_ModelName", "Label_MaxPower"}) {
        SCOPED_TRACE(name);
        auto *l = child<QLabel>(name);
        ASSERT_TRUE(last.contains(l));
        EXPECT_EQ(GetValueColour(l), ValueColour::Blue);
        const std::string text = l->text().toStdString();
        EXPECT_NE(text, "??");
        if (row.Op.ShownAfter == 1)
            EXPECT_EQ(text, last.value(l).toStdString());
        else
            EXPECT_NE(text, last.value(l).toStdString());
    }
}

std::vector<Row> rows() {
    const std::vector<Operation> operations = {
        {"setting file",
         [](DeviceChangeWindow &w) {
             w.shown.Paths.push_back(w.root.path() + QStringLiteral("/setting.csv"));
             w.window()->Bus.PostCommand(C::ApplyGridSettings);
         },
         4},
        {"register dump", [](DeviceChangeWindow &w) { w.window()->Bus.PostCommand(C::SaveGridSettings); }, 4},
        {"maximum-power broadcast",
         [](DeviceChangeWindow &w) {
             w.window()->Radio_CmdBroadcast->setChecked(true);
             w.type("Edit_MaxPower", "9000");
             w.window()->Radio_SendSingle->setChecked(true);
         },
         4},
        {"calibration step",
         [](DeviceChangeWindow &w) {
             w.window()->Bus.GainChannel = 0;
             w.type("Edit_GainCaliVdcLow", "100");
         },
         4},
        {"ID scan",
         [](DeviceChangeWindow &w) {
             w.window()->Edit_StartID->setText(QStringLiteral("1"));
             w.window()->Edit_EndID->setText(QStringLiteral("4"));
             w.window()->Btn_ScanID->click();
         },
         1},
        {"typed write waiting for its echo", [](DeviceChangeWindow &w) { w.type("Edit_MaxPower", "9000"); },
         4},
    };
    std::vector<Row> out;
    for (const Operation &op : operations)
        for (const Choice how : {Choice::DoubleClick, Choice::Keys})
            out.push_back({op, how});
    return out;
}

// Device 4 chosen while the poll loop waits for device 1's reply to the first read of a pass: that read's
// values never show live, neither before device 4 is addressed nor after.
using HeldRead = DeviceChangeWindow;

TEST_F(HeldRead, ValuesOfAReadUnderWayWhenAnotherDeviceIsChosenNeverShowLive) {
    QHash<QLabel *, QString> last;
    QStringList shownLive;
    QSet<QString> seen;
    bool chosen = false;
    const auto look = [&](const QString &when) {
        for (const QString &l : liveFromLast(last))
            if (!seen.contains(l)) {
                seen.insert(l);
                shownLive << l + QStringLiteral(" (") + when + QLatin1Char(')');
            }
    };
    clock.setPumpHook([&] {
        if (!chosen && passes == 1 && passReadSent(1, link.Serial->Writes.size() - 1)) {
            chosen = true;
            last = values();
            choose(Choice::DoubleClick);
        }
        if (chosen)
            look(QStringLiteral("in pass %1").arg(passes + 1));
    });
    betweenPasses = [&](int pass) {
        if (chosen)
            look(QStringLiteral("after pass %1").arg(pass));
    };
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    lastPass = 4;
    form->OpenPortClick();
    lastPassLabels.putBack();
    clock.setPumpHook({});

    ASSERT_TRUE(chosen) << "no read of device 1 was seen under way";
    ASSERT_TRUE(last.contains(child<QLabel>("Label_KavelSN")));
    // Both devices have the Main page's map: a text device 4 shows as well may have been its own.
    QStringList fromDevice1;
    for (auto it = shownLive.constBegin(); it != shownLive.constEnd(); ++it) {
        auto *l = form->findChild<QLabel *>(it->section(QLatin1Char(' '), 0, 0));
        if (l && l->text() != last.value(l))
            fromDevice1 << *it;
    }
    EXPECT_EQ(fromDevice1.join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(markedNode().toStdString(), "ID:004");
    auto *maxPower = child<QLabel>("Label_MaxPower");
    EXPECT_EQ(GetValueColour(maxPower), ValueColour::Blue);
    EXPECT_NE(maxPower->text().toStdString(), last.value(maxPower).toStdString());
}

// The data log runs while another device is chosen in the middle of a read of the device shown (held, as
// above): a row taken at any moment from the choice until the new device is read carries the new device's
// ID, and its serial number is the new device's or "??", never the serial the held read brings.
struct HeldLogRow {
    const char *Name;
    int From; // the device whose read is under way
    int To;   // the device chosen then
    // Chooses To; true when the choice ended the log, so that another is started.
    std::function<bool(DeviceChangeWindow &)> Choose;
};

void PrintTo(const HeldLogRow &r, std::ostream *os) {
    *os << r.Name;
}

class HeldReadLog : public DeviceChangeWindow, public ::testing::WithParamInterface<HeldLogRow> {};

TEST_P(HeldReadLog, ARowTakenMeanwhileCarriesTheNewDevicesIdentityOnly) {
    const HeldLogRow &row = GetParam();
    DataLog *log = form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    auto *serialLabel = child<QLabel>("Label_KavelSN");
    const auto startLog = [&] {
        shown.Inputs.push_back(QStringLiteral("86400")); // no real tick while the test runs
        log->Image_DataLogClick();
        showMainPage();
    };
    bool chosen = false;
    bool looking = false;
    QString lastSerial;           // shown live when the other device is chosen
    bool heldSerialShown = false; // a row was taken while the label held the last device's serial
    std::size_t chosenAt = 0;
    clock.setPumpHook([&] {
        // A pass of the device shown has read it whole: its serial number shows live.
        const bool fromShown =
            GetValueColour(serialLabel) == ValueColour::Blue && serialLabel->text() != QLatin1String("??");
        if (!chosen && fromShown && passReadSent(row.From, link.Serial->Writes.size() - 1)) {
            chosen = true;
            chosenAt = link.Serial->Writes.size();
            lastSerial = serialLabel->text();
            if (row.Choose(*this))
                startLog();
            looking = true;
        }
        if (!looking)
            return;
        heldSerialShown = heldSerialShown || serialLabel->text() == lastSerial;
        log->Timer_RecordTimer();
        looking = !passReadSent(row.To, chosenAt);
    });
    betweenPasses = [&](int pass) {
        if (pass != 1)
            return;
        if (row.From != 1)
            choose(Choice::DoubleClick, row.From);
        startLog();
    };
    emit form->Combo_SelectMode->activated(form->Combo_SelectMode->currentIndex());
    showMainPage();
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    lastPass = 5;
    form->OpenPortClick();
    lastPassLabels.putBack();
    clock.setPumpHook({});

    ASSERT_TRUE(chosen) << "no read of device " << row.From << " was seen under way; "
                        << shown.Messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(looking) << "the device chosen was never read";
    ASSERT_TRUE(heldSerialShown) << "no row was taken while the held read's serial number stood";
    const QString newSerial = serialLabel->text();
    ASSERT_EQ(GetValueColour(serialLabel), ValueColour::Blue);
    ASSERT_NE(newSerial.toStdString(), lastSerial.toStdString());
    QFile file(log->Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GT(lines.size(), 2);
    QStringList wrong;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QList<QByteArray> fields = lines[k].split(',');
        if (fields.size() < 3)
            continue;
        const QString id = QString::fromUtf8(fields[1]);
        const QString sn = QString::fromUtf8(fields[2]);
        if (id != QString::number(row.To) || (sn != newSerial && sn != QStringLiteral("??")))
            wrong << QStringLiteral("row %1: ID %2, SN %3").arg(k).arg(id, sn);
    }
    EXPECT_EQ(wrong.join(QStringLiteral(" | ")).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(EachWay, HeldReadLog,
                         ::testing::Values(HeldLogRow{"DoubleClick", 1, 4,
                                                      [](DeviceChangeWindow &w) {
                                                          w.choose(Choice::DoubleClick, 4);
                                                          return false;
                                                      }},
                                           HeldLogRow{"Return", 1, 4,
                                                      [](DeviceChangeWindow &w) {
                                                          w.choose(Choice::Keys, 4);
                                                          return false;
                                                      }},
                                           HeldLogRow{"ModeChoice", 4, 1,
                                                      [](DeviceChangeWindow &w) {
                                                          QComboBox *mode = w.window()->Combo_SelectMode;
                                                          emit mode->activated(mode->currentIndex());
                                                          w.showMainPage();
                                                          return true;
                                                      }}),
                         [](const ::testing::TestParamInfo<HeldLogRow> &info) {
                             return std::string(info.param.Name);
                         });

INSTANTIATE_TEST_SUITE_P(DuringEachOperation, DeviceChangeValues, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             std::string name;
                             for (const char c : std::string(info.param.Op.Name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + (info.param.How == Choice::Keys ? "_Keys" : "_DoubleClick");
                         });

// The device chosen again: by the technician, or by the program (the first listed device) after a scan's
// rebuild or a mode choice.
struct ChoiceOfDevice1 {
    const char *Name;
    std::function<void(DeviceChangeWindow &)> Choose;
};

void PrintTo(const ChoiceOfDevice1 &c, std::ostream *os) {
    *os << c.Name;
}

class BackToDevice1 : public DeviceChangeWindow, public ::testing::WithParamInterface<ChoiceOfDevice1> {};

// Device 4 is chosen after pass 1 and shown by pass 2; after pass 2 device 1 is chosen. From the moment the
// tree marks ID:001 until device 1 is read, nothing of device 4 shows in its live colour.
TEST_P(BackToDevice1, TheLastDevicesValuesAreForgotten) {
    QHash<QLabel *, QString> last;
    QStringList shownLive;
    bool asked = false;
    bool looking = false;
    bool read = false;
    std::size_t from = 0;
    const auto watch = [&] {
        if (!asked || read)
            return;
        if (!looking && markedNode() == QLatin1String("ID:001")) {
            looking = true;
            from = link.Serial->Writes.size();
        }
        if (!looking)
            return;
        for (const QString &l : liveFromLast(last))
            if (!shownLive.contains(l))
                shownLive << l;
        read = passReadSent(1, from);
    };
    clock.setPumpHook(watch);
    betweenPasses = [&](int pass) {
        if (pass == 1)
            choose(Choice::DoubleClick);
        if (pass != 2)
            return;
        last = values();
        asked = true;
        GetParam().Choose(*this);
        watch();
    };
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    lastPass = 4;
    form->OpenPortClick();
    lastPassLabels.putBack();
    clock.setPumpHook({});

    ASSERT_TRUE(asked);
    EXPECT_TRUE(read) << "device 1 was never read";
    EXPECT_EQ(markedNode().toStdString(), "ID:001");
    EXPECT_EQ(shownLive.join(QStringLiteral("; ")).toStdString(), "");
    for (const char *name : {"Label_KavelSN", "Label_MaxPower"}) {
        SCOPED_TRACE(name);
        auto *l = child<QLabel>(name);
        ASSERT_TRUE(last.contains(l)) << "device 4's value was not shown";
        EXPECT_EQ(GetValueColour(l), ValueColour::Blue);
        EXPECT_NE(l->text().toStdString(), "??");
        EXPECT_NE(l->text().toStdString(), last.value(l).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, BackToDevice1,
    ::testing::Values(ChoiceOfDevice1{"DoubleClick",
                                      [](DeviceChangeWindow &w) { w.choose(Choice::DoubleClick, 1); }},
                      ChoiceOfDevice1{"ModeChoice",
                                      [](DeviceChangeWindow &w) {
                                          QComboBox *mode = w.window()->Combo_SelectMode;
                                          emit mode->activated(mode->currentIndex());
                                          w.showMainPage();
                                      }},
                      ChoiceOfDevice1{"ScanRebuild",
                                      [](DeviceChangeWindow &w) {
                                          w.window()->Edit_StartID->setText(QStringLiteral("1"));
                                          w.window()->Edit_EndID->setText(QStringLiteral("4"));
                                          w.window()->Btn_ScanID->click();
                                      }}),
    [](const ::testing::TestParamInfo<ChoiceOfDevice1> &info) { return std::string(info.param.Name); });

// What device 1 shows beside its values and what the silent device chosen next has.
struct LookRow {
    const char *Name;
    bool FirstSet;  // device 1: eight derating records, remote switch on, ground-current control on,
                    // constant voltage on, fan test on; else none of these
    int SilentId;   // the device chosen next, which never answers
    bool SilentSet; // what it has
};

void PrintTo(const LookRow &r, std::ostream *os) {
    *os << r.Name;
}

// Devices 1 to 3 of the first family; the window shows the derating records of the Config page, the Main
// page's status and ground-current panels and the Control page's fan test.
class LooksWindow : public test::WindowOnLine {
protected:
    static constexpr int DeratingRecords = 20991;
    static constexpr int RemoteCoil = 0x6000;
    static constexpr int GroundCurrentCoil = 24642;
    static constexpr int ConstVolt = 825;
    static constexpr int FanTest = 824;

    static void addDevices(sim::SimChain &to) {
        std::string text;
        for (const int id : {1, 2, 3})
            text += "[Device" + std::to_string(id) + "]\nId=" + std::to_string(id) +
                    "\nBaudCode=3\nMap=main_page.ini\nMap=family1.ini\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices)
            to.addDevice(d);
    }

    void SetUp() override {
        addDevices(chain);
        root.writeProfile({QStringLiteral("[AccessCode]"), QStringLiteral("Family1=9826")});
        root.addModeFolder(QStringLiteral("Standard"));
        createPolledWindow({});
        form->buildDeferredParts();
        form->resize(1280, 900);
        form->show();
        QApplication::processEvents();
        listOnTheLine(*form, {1, 2, 3});
        showPanels();
    }

    // The mode folder has no layout of its own.
    void showPanels() const {
        for (const char *name :
             {"Group_DeratingRecords", "Group_Status", "Group_GroundCurr", "Group_FanTest"})
            form->panel(QLatin1String(name))->setHidden(false);
        QApplication::processEvents();
    }

    // Device id of the chain given: eight derating records, remote switch on, ground-current control on,
    // constant voltage on, fan test on; or none of these.
    void give(int id, bool set, sim::SimChain &on) {
        on.setInput(id, DeratingRecords, set ? 0x01FE : 0);
        on.setCoil(id, RemoteCoil, set);
        on.setCoil(id, GroundCurrentCoil, set);
        on.setHolding(id, ConstVolt, set ? 0x0400 : 0);
        on.setHolding(id, FanTest, set ? 32 : 0);
    }
    void give(int id, bool set) { give(id, set, chain); }

    void doubleClick(int id) {
        QTreeWidgetItem *target = nullptr;
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            if (form->IdTreeRoot->child(k)->text(0) ==
                QStringLiteral("ID:%1").arg(id, 3, 10, QLatin1Char('0')))
                target = form->IdTreeRoot->child(k);
        ASSERT_NE(target, nullptr);
        const QPoint at = form->TreeView->visualItemRect(target).center();
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                           form->TreeView->viewport()->mapTo(form.get(), at));
    }

    // Each control that shows device state, with its look: a flag's colour, a picture's text, a check.
    QStringList looks() const {
        QStringList out;
        for (int b = 1; b <= 8; ++b) {
            const auto *l =
                child<QLabel>(QStringLiteral("Label_DerateRecord%1").arg(b).toLatin1().constData());
            const FlagColour c = l ? GetFlagColour(l) : FlagColour::None;
            out << QStringLiteral("record %1 %2")
                       .arg(b)
                       .arg(c == FlagColour::Set      ? "set"
                            : c == FlagColour::Clear  ? "clear"
                            : c == FlagColour::Silver ? "not read"
                                                      : "none");
        }
        out << "remote " + child<QLabel>("Image_InvRemote")->accessibleName();
        for (const char *name :
             {"Radio_GroundCurrON", "Radio_GroundCurrOFF", "Check_ConstVolt", "Radio_FanON", "Radio_FanOFF"})
            out << QLatin1String(name) +
                       (checked(QLatin1String(name)) ? QStringLiteral(" checked") : QString());
        return out;
    }

    // What a click on the remote picture queues ("ON", "OFF" or what else stands in the slot); the slot is
    // emptied again, so nothing goes out.
    std::string remoteClickQueues() {
        // The mode folder has no layout of its own, so the picture may have no size to click on: its
        // handler then runs as a click runs it.
        auto *picture = child<PictureButton>("Image_InvRemote");
        if (picture->isVisible() && !picture->size().isEmpty())
            test::UserClick(picture);
        else
            emit picture->clicked();
        const PendingCommandRecord queued = form->Bus.PendingCommand;
        form->Bus.PendingCommand.clear();
        if (queued.Command != C::WriteCoil || queued.Address != RemoteCoil)
            return "command " + std::to_string(queued.Command) + " at " + std::to_string(queued.Address);
        return static_cast<std::uint16_t>(queued.Value) == 0xFF00 ? "ON"
               : queued.Value == 0                                ? "OFF"
                                                                  : std::to_string(queued.Value);
    }
};

class DeviceChangeLooks : public LooksWindow, public ::testing::WithParamInterface<LookRow> {};

// The looks a read of a device with all of them set, or none, gives.
QStringList readLooks(bool set) {
    QStringList out;
    for (int b = 1; b <= 8; ++b)
        out << QStringLiteral("record %1 %2").arg(b).arg(set ? "set" : "clear");
    const QString on = QStringLiteral(" checked");
    return out << (set ? QStringLiteral("remote ON") : QStringLiteral("remote OFF"))
               << QStringLiteral("Radio_GroundCurrON") + (set ? on : QString())
               << QStringLiteral("Radio_GroundCurrOFF") + (set ? QString() : on)
               << QStringLiteral("Check_ConstVolt") + (set ? on : QString())
               << QStringLiteral("Radio_FanON") + (set ? on : QString())
               << QStringLiteral("Radio_FanOFF") + (set ? QString() : on);
}

QStringList notReadLooks() {
    QStringList out;
    for (int b = 1; b <= 8; ++b)
        out << QStringLiteral("record %1 not read").arg(b);
    return out << QStringLiteral("remote OFF") << QStringLiteral("Radio_GroundCurrON")
               << QStringLiteral("Radio_GroundCurrOFF") << QStringLiteral("Check_ConstVolt")
               << QStringLiteral("Radio_FanON") << QStringLiteral("Radio_FanOFF");
}

TEST_P(DeviceChangeLooks, ASilentNewDeviceShowsEveryFlagSwitchAndCheckAsNotRead) {
    const LookRow &row = GetParam();
    give(1, row.FirstSet);
    give(row.SilentId, row.SilentSet);
    chain.addFault({sim::FaultKind::NoReply, row.SilentId, -1});
    QStringList before;
    std::size_t chosenAt = 0;
    int queued = -1;
    std::string remote;
    betweenPasses = [&](int pass) {
        // The state behind the picture went with its look: a click asks the new device for "ON".
        if (pass == 4)
            remote = remoteClickQueues();
        if (pass != 2)
            return;
        before = looks();
        chosenAt = link.Serial->Writes.size();
        doubleClick(row.SilentId);
        queued = form->Bus.PendingCommand.Command;
    };
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    lastPass = 4;
    form->OpenPortClick();
    lastPassLabels.putBack();

    ASSERT_EQ(before.size(), notReadLooks().size()) << "never chosen";
    // Device 1's own looks were shown before the change.
    EXPECT_EQ(before.join(QStringLiteral(", ")).toStdString(),
              readLooks(row.FirstSet).join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(looks().join(QStringLiteral(", ")).toStdString(),
              notReadLooks().join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
    // Only reads went out from the change on.
    const auto &writes = link.Serial->Writes;
    for (std::size_t i = chosenAt; i < writes.size(); ++i) {
        const auto function = static_cast<std::uint8_t>(writes[i].bytes.at(1));
        EXPECT_TRUE(function == 1 || function == 3 || function == 4)
            << "frame " << i << ": " << writes[i].bytes.toHex(' ').toStdString();
    }
    EXPECT_EQ(remote, "ON");
}

INSTANTIATE_TEST_SUITE_P(EachWay, DeviceChangeLooks,
                         ::testing::Values(LookRow{"set_then_silent_with_none", true, 2, false},
                                           LookRow{"none_then_silent_with_eight", false, 3, true}),
                         [](const ::testing::TestParamInfo<LookRow> &info) { return info.param.Name; });

// How a connection begins after one that read device 1 with every look set, or, for the scan, how the
// device list ends up empty inside that connection; or how that connection ends (lost, "Disconnect"), looked
// at before the next begins.
enum class Way {
    SamePort,
    AnotherPort,
    SerialToWifi,
    WifiToSerial,
    Radio,
    ScanListingNothing,
    Lost,
    Disconnect
};

struct ConnectionRow {
    const char *Name;
    Way How;
};

void PrintTo(const ConnectionRow &r, std::ostream *os) {
    *os << r.Name;
}

class ConnectionLooks : public LooksWindow, public ::testing::WithParamInterface<ConnectionRow> {
protected:
    enum class Line { Serial, OtherPort, Wifi, Radio };

    void SetUp() override {
        LooksWindow::SetUp();
        addDevices(otherChain);
        form->Bus.Client.setBackend(module);
        form->Bus.TcpHost = QStringLiteral("127.0.0.1");
        // The simulated radio modem on its own port, on virtual time: each command is taken as written, and
        // what the modem says goes out at its time.
        radioPort->OnWrite = [this](test::ScriptedSerial &port, const QByteArray &written) {
            const qint64 now = appClock().nowMs();
            modem.feed(written.constData(), static_cast<std::size_t>(written.size()), now);
            modem.expire(now + sim::RadioModem::CommandGapMs);
            for (std::int64_t at = modem.nextWakeMs(); at >= 0; at = modem.nextWakeMs())
                port.deliverAt(at, QByteArray::fromStdString(modem.takeDue(at)));
        };
    }

    void use(Line line) {
        form->Bus.Port.Backend = line == Line::OtherPort ? otherLink.Serial
                                 : line == Line::Radio   ? radioPort
                                                         : link.Serial;
        form->Combo_COM->setEditText(line == Line::OtherPort ? QStringLiteral("sim2")
                                                             : QStringLiteral("sim"));
        QRadioButton *radio = line == Line::Wifi    ? form->Radio_ComWifi
                              : line == Line::Radio ? form->Radio_ComSub1g
                                                    : form->Radio_ComRS485;
        radio->setChecked(true);
    }

    // "Connect"; the loop ends after `count` passes and closes the line, as "Disconnect" does.
    void connect(int count) {
        passes = 0;
        lastPass = count;
        form->OpenPortClick();
        lastPassLabels.putBack();
    }

    // The devices of the line stop answering reads and the scan's probe (the Wi-Fi module itself still
    // echoes its keep-alive).
    static void silence(sim::SimChain &line) {
        for (const int function : {0, 1, 3, 4})
            line.addFault({sim::FaultKind::NoReply, 0, -1, 0, 0, 0, function});
    }

    void scanOneToThree() const {
        form->Edit_StartID->setText(QStringLiteral("1"));
        form->Edit_EndID->setText(QStringLiteral("3"));
        form->Btn_ScanID->click();
    }

    // Nodes that look chosen: marked (bold) or highlighted (selected).
    std::string chosenNodes() const {
        QStringList out;
        for (int k = 0; form->IdTreeRoot && k < form->IdTreeRoot->childCount(); ++k) {
            const QTreeWidgetItem *node = form->IdTreeRoot->child(k);
            QString s;
            if (node->font(0).bold())
                s += QStringLiteral(" marked");
            if (node->isSelected())
                s += QStringLiteral(" highlighted");
            if (!s.isEmpty())
                out << node->text(0) + s;
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }

    sim::SimChain otherChain;
    test::SimSerialLink otherLink{otherChain};
    std::shared_ptr<test::SimSocketLink> module = std::make_shared<test::SimSocketLink>(chain);
    sim::RadioModem modem{chain};
    std::shared_ptr<test::ScriptedSerial> radioPort = std::make_shared<test::ScriptedSerial>();
};

// The first connection reads device 1 with every look set and ends. The next begins on a silent line: the
// controls show their not-read look, no node looks chosen over TCP (also after a monitor mode is chosen
// again), and a click on the remote picture asks "ON". Then the device (now with none of the looks set)
// answers, and the next pass shows it. A connection that is lost or disconnected shows the not-read looks
// as soon as it has ended.
TEST_P(ConnectionLooks, ANewConnectionShowsNothingOfTheLastUntilRead) {
    const Way way = GetParam().How;
    give(1, true);
    use(way == Way::WifiToSerial ? Line::Wifi : Line::Serial);
    sim::SimChain &next = way == Way::AnotherPort ? otherChain : chain;
    QStringList first, silent, answered;
    std::string tree = "not looked at", treeAfterModeChoice = "not looked at", remote;
    // At the end of the first silent pass.
    const auto lookWhileSilent = [&] {
        silent = looks();
        tree = chosenNodes();
        emit form->Combo_SelectMode->activated(form->Combo_SelectMode->currentIndex());
        showPanels();
        treeAfterModeChoice = chosenNodes();
        remote = remoteClickQueues();
        give(1, false, next);
        next.clearFaults();
    };
    if (way == Way::Lost || way == Way::Disconnect) {
        betweenPasses = [&](int pass) {
            if (pass != 2)
                return;
            first = looks();
            if (way == Way::Lost) {
                link.Serial->HangUp = true;
                link.Serial->Reason = QStringLiteral("the adapter was unplugged");
                lastPass = 4;
            }
        };
        connect(2);
        ASSERT_FALSE(form->connected());
        link.Serial->HangUp = false;
        // The looks went back without a write.
        EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
        lookWhileSilent();
        betweenPasses = [&](int pass) {
            if (pass == 1)
                answered = looks();
        };
        connect(1);
    } else if (way == Way::ScanListingNothing) {
        betweenPasses = [&](int pass) {
            if (pass == 2) {
                first = looks();
                silence(chain);
                scanOneToThree();
            }
            if (pass == 3) {
                lookWhileSilent();
                scanOneToThree();
            }
            if (pass == 4)
                answered = looks();
        };
        connect(4);
    } else {
        betweenPasses = [&](int pass) {
            if (pass == 2)
                first = looks();
        };
        connect(2);
        silence(next);
        use(way == Way::AnotherPort    ? Line::OtherPort
            : way == Way::SerialToWifi ? Line::Wifi
            : way == Way::Radio        ? Line::Radio
                                       : Line::Serial);
        betweenPasses = [&](int pass) {
            if (pass == 1)
                lookWhileSilent();
            if (pass == 2)
                answered = looks();
        };
        connect(2);
    }
    betweenPasses = nullptr;

    const auto joined = [](const QStringList &l) { return l.join(QStringLiteral(", ")).toStdString(); };
    ASSERT_EQ(joined(first), joined(readLooks(true)))
        << shown.Messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(joined(silent), joined(notReadLooks()));
    // Over TCP the tree is not used; an empty scan leaves no node.
    const bool noneChosen = way == Way::SerialToWifi || way == Way::ScanListingNothing;
    EXPECT_EQ(tree, noneChosen ? "" : "ID:001 marked highlighted");
    EXPECT_EQ(treeAfterModeChoice, tree) << "the monitor mode chosen again";
    // Once the connection has ended a click queues nothing (it says why); a new one asks "ON".
    const bool closed = way == Way::Lost || way == Way::Disconnect;
    EXPECT_EQ(remote, closed ? "command 0 at 0" : "ON");
    EXPECT_EQ(joined(answered), joined(readLooks(false)));
}

// The radio's signal figures come with the replies: once the connection has closed they show no more, also
// into a later serial connection.
TEST_F(ConnectionLooks, TheRadiosSignalFiguresGoWithTheConnection) {
    use(Line::Radio);
    QStringList whileConnected, afterClose, onSerial;
    const auto figures = [this] { return QStringList{form->statusText(9), form->statusText(10)}; };
    betweenPasses = [&](int pass) {
        if (pass == 2)
            whileConnected = figures();
    };
    connect(2);
    afterClose = figures();
    use(Line::Serial);
    betweenPasses = [&](int pass) {
        if (pass == 1)
            onSerial = figures();
    };
    connect(1);
    betweenPasses = nullptr;

    ASSERT_EQ(whileConnected.size(), 2);
    EXPECT_TRUE(whileConnected[0].startsWith(QStringLiteral("RSSI: "))) << whileConnected[0].toStdString();
    EXPECT_TRUE(whileConnected[1].startsWith(QStringLiteral("SNR: "))) << whileConnected[1].toStdString();
    EXPECT_EQ(afterClose, QStringList({QString(), QString()}));
    EXPECT_EQ(onSerial, QStringList({QString(), QString()}));
}

INSTANTIATE_TEST_SUITE_P(EachWay, ConnectionLooks,
                         ::testing::Values(ConnectionRow{"SamePort", Way::SamePort},
                                           ConnectionRow{"AnotherPort", Way::AnotherPort},
                                           ConnectionRow{"SerialToWifi", Way::SerialToWifi},
                                           ConnectionRow{"WifiToSerial", Way::WifiToSerial},
                                           ConnectionRow{"Radio", Way::Radio},
                                           ConnectionRow{"ScanListingNothing", Way::ScanListingNothing},
                                           ConnectionRow{"Lost", Way::Lost},
                                           ConnectionRow{"Disconnect", Way::Disconnect}),
                         [](const ::testing::TestParamInfo<ConnectionRow> &info) { return info.param.Name; });

} // namespace
} // namespace hvn
