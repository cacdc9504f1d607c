// A command for the selected device belongs to the device the tree stands for when a control queues it:
// the runner sends it there while that device is still selected, and sends nothing once another one is,
// whatever the power-meter item or the Auto ID page addressed meanwhile.
#include "link/device_words.h"
#include "mainwindow/form_main.h"
#include "panels/picture_button.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/pages/service_fixture.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"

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

    void openLine() {
        if (form->Bus.OpenSerial(QStringLiteral("sim")) == 0)
            form->Bus.SetBaudCode(3);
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

} // namespace
} // namespace hvn
