// A command for the selected device belongs to the device the tree stands for when a control queues it:
// the runner sends it there while that device is still selected, and sends nothing once another one is,
// whatever the power-meter item or the Auto ID page addressed meanwhile.
#include "link/device_words.h"
#include "mainwindow/form_main.h"
#include "panels/picture_button.h"
#include "panels/switch_pictures.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "tests/pages/service_fixture.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace hvn {
namespace {

// Two service-chain inverters (IDs 1 and 2) in the window's tree, device 1 selected, the line open.
class TreeWindow {
public:
    TreeWindow() {
        LoadServiceChain(chain);
        root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID1=3"), QStringLiteral("ID2=3")});
        root.addModeFolder(QStringLiteral("Standard"));
        form = std::make_unique<TForm_Main>(root.path());
        form->FormShow();
        form->Bus.Port.Backend = link.Serial;
        form->Bus.TransportMode = TransportSerial;
        openLine();
        form->buildDeferredParts();
        form->Radio_SendSingle->setChecked(true);
    }

    // Connected as "Connect" leaves the window: controls queue their writes.
    void openLine() {
        if (form->Bus.OpenSerial(QStringLiteral("sim")) == 0)
            form->Bus.SetBaudCode(3);
        form->ConnectionOpen = true;
    }
    template <class W = QWidget> W *control(const char *name) const {
        return form->findChild<W *>(QLatin1String(name));
    }
    void click(const char *button) const { control<QPushButton>(button)->click(); }
    void enter(const char *edit, const char *typed) const {
        auto *e = control<QLineEdit>(edit);
        e->setText(QLatin1String(typed));
        emit e->returnPressed();
    }
    void doubleClickDevice(int index) const {
        form->TreeView->setCurrentItem(form->IdTreeRoot->child(index));
        form->TreeViewDblClick();
    }
    std::vector<SentRequest> sentSince(std::size_t from) const {
        std::vector<SentRequest> out;
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = from; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() == 8)
                out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]});
        }
        return out;
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    sim::SimChain chain;
    test::SimSerialLink link{chain};
    test::TempConfigRoot root;
    std::unique_ptr<TForm_Main> form;
};

struct Kind {
    const char *What;
    std::function<void(TreeWindow &)> Prepare; // what has to be there before the control is used
    std::function<void(TreeWindow &)> Use;     // what the user does
    int KeyRegister;                           // a write the command sends
    int KeyValue;                              // its word, -1 for any
    const char *Caption;                       // how the message names the command
};

enum class Meanwhile { Nothing, OtherDeviceChosen, PressInsideMeterItem, AfterAutoId };

TEST(CommandBinding, ACommandGoesOnlyToTheDeviceSelectedWhenItWasQueued) {
    const std::vector<Kind> kinds = {
        {"typed write", nullptr, [](TreeWindow &w) { w.enter("Edit_DcInjTime", "1.5"); }, 33577, 15, "Write"},
        {"fixed write", nullptr, [](TreeWindow &w) { w.click("Btn_ARC_Unlock"); }, 48384, 1, "Write"},
        {"clone write",
         [](TreeWindow &w) {
             w.click("Btn_ReadEnergy");
             ASSERT_EQ(w.form->RunPendingCommand(), 0);
         },
         [](TreeWindow &w) { w.click("Btn_WriteEnergy"); }, 24665, DayHistoryBeginWord, "Write"},
        {"calibration step", nullptr, [](TreeWindow &w) { w.enter("Edit_GainCaliVdcLow", "100"); }, 33539, -1,
         "Write"},
        {"dry-contact start", nullptr, [](TreeWindow &w) { w.click("Btn_DryContactTest3PON"); }, 52742, 1,
         "ON"},
    };
    const std::vector<std::pair<Meanwhile, const char *>> situations = {
        {Meanwhile::Nothing, "selection unchanged"},
        {Meanwhile::OtherDeviceChosen, "device 2 chosen before the runner"},
        {Meanwhile::PressInsideMeterItem, "pressed while the meter item addresses ID 2"},
        {Meanwhile::AfterAutoId, "Auto ID left ID 2 addressed"},
    };
    for (const Kind &kind : kinds) {
        for (const auto &[meanwhile, situation] : situations) {
            SCOPED_TRACE(std::string(kind.What) + ", " + situation);
            TreeWindow w;
            if (kind.Prepare) {
                ASSERT_NO_FATAL_FAILURE(kind.Prepare(w));
            }
            w.shown.Messages.clear();
            const std::size_t from = w.link.Serial->Writes.size();

            if (meanwhile == Meanwhile::PressInsideMeterItem) {
                // The press lands while the meter item has the meter's slave ID addressed; the pass's end
                // runs the command.
                w.control<QComboBox>("Combo_PowerMeter_ID")->setEditText(QStringLiteral("2"));
                int addressedAtPress = 0;
                w.form->RegisterPollItem(PollSlot::PowerMeterInfo,
                                         [&](Modbus &bus, std::uint8_t, std::int32_t) {
                                             addressedAtPress = bus.CurrentSlaveId;
                                             kind.Use(w);
                                             return 0;
                                         });
                w.form->RegisterPollItem(PollSlot::RPR_OVGR, [&](Modbus &, std::uint8_t, std::int32_t) {
                    w.form->StopFlag = 1;
                    return 0;
                });
                w.form->PollLoop();
                EXPECT_EQ(addressedAtPress, 2);
            } else {
                if (meanwhile == Meanwhile::AfterAutoId)
                    w.form->Bus.CurrentSlaveId = 2; // where the Auto ID page's last step left the bus
                kind.Use(w);
                if (meanwhile == Meanwhile::OtherDeviceChosen)
                    w.doubleClickDevice(1);
                EXPECT_EQ(w.form->RunPendingCommand(), 0);
            }

            const std::vector<SentRequest> sent = w.sentSince(from);
            std::vector<int> toOthers;
            bool keyWrite = false;
            for (const SentRequest &r : sent) {
                if (r.Slave != 1)
                    toOthers.push_back(r.Slave);
                keyWrite = keyWrite || (r.Slave == 1 && r.Function == 6 && r.Address == kind.KeyRegister &&
                                        (kind.KeyValue < 0 || r.Value == kind.KeyValue));
            }
            EXPECT_EQ(toOthers.size(), 0u) << "requests to other devices than ID 1";
            if (meanwhile == Meanwhile::OtherDeviceChosen) {
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(
                    w.shown.Messages.join(QLatin1Char('|')).toStdString(),
                    QStringLiteral("%1 for ID 1 not sent: ID 2 is selected").arg(kind.Caption).toStdString());
                continue;
            }
            EXPECT_TRUE(keyWrite);
            for (const QString &m : w.shown.Messages)
                EXPECT_FALSE(m.contains(QStringLiteral("not sent"))) << m.toStdString();
        }
    }
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The file commands walk the device list: a typed write queued for ID 1 before ID 2 was chosen leaves
// nothing of its own to them.
TEST(CommandBinding, AFileCommandIsBoundToNoDeviceWhateverTheCommandBeforeIt) {
    const struct {
        const char *Button;
        std::function<void(TreeWindow &)> Expect;
    } cases[] = {
        {"Image_SaveGridSet",
         [](TreeWindow &w) {
             for (int id : {1, 2})
                 EXPECT_TRUE(
                     QFileInfo::exists(w.root.path() + QStringLiteral("/ConfigLog/Config_ID%1.csv").arg(id)))
                     << "ID " << id;
         }},
        {"Image_OpenGridSet",
         [](TreeWindow &w) {
             for (int id : {1, 2})
                 EXPECT_EQ(w.chain.holding(id, 33577).value_or(0), 50) << "ID " << id;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Button);
        TreeWindow w;
        w.form->DesignModeActive = 1;
        writeBytes(w.root.path() + QStringLiteral("/profile/ConfigModel.csv"),
                   "Model,Text,Note\r\nTrip time,33577,s\r\n");
        writeBytes(w.root.path() + QStringLiteral("/setting.csv"), "Name,33577,50\r\n");
        w.shown.Paths.push_back(w.root.path() + QStringLiteral("/setting.csv"));
        w.enter("Edit_DcInjTime", "1.5");
        w.doubleClickDevice(1);
        emit w.control<PictureButton>(c.Button)->clicked();
        w.shown.Messages.clear();
        EXPECT_EQ(w.form->RunPendingCommand(), 0);
        for (const QString &m : w.shown.Messages)
            EXPECT_FALSE(m.contains(QStringLiteral("not sent"))) << m.toStdString();
        c.Expect(w);
    }
}

// Two inverters on the first- and second-family maps (IDs 1 and 2) in the window's tree, polled by its
// loop with a relay-mask box, a merge radio and the string switches shown.
class ShownStateWindow : public test::WindowOnLine {
protected:
    void SetUp() override {
        std::string text;
        for (int id : {1, 2})
            text += "[Device" + std::to_string(id) + "]\nId=" + std::to_string(id) +
                    "\nBaudCode=3\nMap=main_page.ini\nMap=family1.ini\nMap=family2.ini\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        createPolledWindow({QStringLiteral("Group_RelayFunction1"), QStringLiteral("Group_RapidShutdown"),
                            QStringLiteral("Group_PVArrayWiring")});
        form->DeviceList.Count = 2;
        for (int k = 0; k < 2; ++k) {
            form->DeviceList.Ids[static_cast<std::size_t>(k)] = k + 1;
            form->DeviceList.BaudCodes[static_cast<std::size_t>(k)] = 3;
            form->Bus.BaudCodeById[static_cast<std::size_t>(k + 1)] = 3;
        }
        form->IdTreeRoot = new QTreeWidgetItem(form->TreeView, QStringList(QStringLiteral("Inverters")));
        form->BuildIdTree();
    }
    // A double click on device k's node, as the technician chooses another device.
    void chooseInTree(int k) const {
        form->TreeView->setCurrentItem(form->IdTreeRoot->child(k));
        form->TreeViewDblClick();
    }
    // Register writes (function 6) to reg, as (slave, word).
    std::vector<std::pair<int, int>> writesTo(int reg) const {
        std::vector<std::pair<int, int>> out;
        for (const auto &w : link.Serial->Writes) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
            if (w.bytes.size() == 8 && b[1] == 6 && ((b[2] << 8) | b[3]) + 1 == reg)
                out.emplace_back(b[0], (b[4] << 8) | b[5]);
        }
        return out;
    }
};

// Device 1's state is shown and device 2 was read earlier; device 2 is chosen and the control clicked.
TEST_F(ShownStateWindow, AClickWritesOnlyOverWhatWasReadFromItsDevice) {
    struct Control {
        const char *What;
        int Register;
        std::uint16_t One, Two; // the word of device 1 and of device 2
        std::function<void(ShownStateWindow &)> Click;
        std::function<bool(ShownStateWindow &)> Shows; // ticked, "ON" chosen, switch 1 on
    };
    const Control box{
        "relay-mask box \"All Error\"",
        52748,
        0x0005,
        0x0102,
        [](ShownStateWindow &w) { test::UserClick(w.child<QCheckBox>("Check_Relay1AllError")); },
        [](ShownStateWindow &w) { return w.child<QCheckBox>("Check_Relay1AllError")->isChecked(); }};
    const Control radio{
        "rapid-shutdown merge radio \"OFF\"",
        48173,
        0x0008,
        0x0009,
        [](ShownStateWindow &w) { test::UserClick(w.child<QRadioButton>("Radio_RapidShutdownOFF")); },
        [](ShownStateWindow &w) { return w.child<QRadioButton>("Radio_RapidShutdownON")->isChecked(); }};
    const Control stringSwitch{
        "string switch 1",
        48944,
        0x0001,
        0x0000,
        [](ShownStateWindow &w) { emit w.child<PictureButton>("Image_StringSwitch1")->clicked(); },
        [](ShownStateWindow &w) {
            return w.child<PictureButton>("Image_StringSwitch1")->pixmap().toImage() ==
                   SwitchPicture(true).toImage();
        }};
    enum class When { SelectionWaits, BeforeThePanelsRead, AfterThePanelsRead };
    const struct {
        const Control &Clicked;
        When At;
        std::optional<int> WrittenToTwo; // none: nothing written to either device
        bool ShownAfter;
    } cases[] = {
        // Once device 2 is chosen, nothing of device 1 shows: a click that writes nothing leaves the look
        // before a read.
        {box, When::SelectionWaits, std::nullopt, false},
        {box, When::BeforeThePanelsRead, std::nullopt, false},
        {box, When::AfterThePanelsRead, 0x0103, true},
        {radio, When::SelectionWaits, std::nullopt, false},
        {radio, When::BeforeThePanelsRead, std::nullopt, false},
        {radio, When::AfterThePanelsRead, 0x0001, false},
        {stringSwitch, When::SelectionWaits, std::nullopt, false},
        {stringSwitch, When::BeforeThePanelsRead, std::nullopt, false},
        {stringSwitch, When::AfterThePanelsRead, 0x0001, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Clicked.What) + ", case " + std::to_string(static_cast<int>(c.At)));
        chain.setHolding(1, c.Clicked.Register, c.Clicked.One);
        chain.setHolding(2, c.Clicked.Register, c.Clicked.Two);
        link.Serial->Writes.clear();
        form->SharedWords.clear();
        form->Bus.PendingCommand.clear();
        chooseInTree(0);
        std::optional<bool> shownAfter;
        const auto clickNow = [&] {
            c.Clicked.Click(*this);
            shownAfter = c.Clicked.Shows(*this);
        };
        // Passes 1 and 3 read device 1, pass 2 device 2; device 2 is chosen at the end of pass 3.
        betweenPasses = [&](int pass) {
            if (pass <= 3)
                chooseInTree(pass % 2);
            if ((pass == 3 && c.At == When::SelectionWaits) ||
                (pass == 4 && c.At == When::AfterThePanelsRead))
                clickNow();
        };
        // The first item of a pass runs after a waiting selection took effect, before any panel reads.
        form->RegisterPollItem(PollSlot::Version, [&](Modbus &bus, std::uint8_t, std::int32_t) {
            if (passes == 3 && c.At == When::BeforeThePanelsRead) {
                EXPECT_EQ(bus.CurrentSlaveId, 2);
                clickNow();
            }
            return 0;
        });
        runPasses(5);

        EXPECT_EQ(shownAfter, std::optional<bool>(c.ShownAfter));
        std::vector<std::pair<int, int>> expected;
        if (c.WrittenToTwo)
            expected.emplace_back(2, *c.WrittenToTwo);
        EXPECT_EQ(writesTo(c.Clicked.Register), expected);
    }
}

} // namespace
} // namespace hvn
