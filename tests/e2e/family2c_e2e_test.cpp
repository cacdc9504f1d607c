// The OEM panels as a technician opens them: the bundled configuration and chain on a pseudo-terminal,
// the "Config" and "Ctrl" pages of the bundled "Standard" mode behind the second family's code, the
// Japanese single-phase inverter (ID 4) selected. One pass fills every panel with device values.
#include "mainwindow/form_main.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sequence_registers.h"
#include "sim/sim_server.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString Resources = QStringLiteral(HVN_SOURCE_DIR "/resources");

void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QDir src(from);
    for (const QString &f : src.entryList(QDir::Files))
        QFile::copy(src.filePath(f), to + "/" + f);
    for (const QString &d : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(src.filePath(d), to + "/" + d);
}

class OemPagesE2e : public ::testing::Test {
protected:
    void SetUp() override {
        copyTree(Resources + "/profile", program.path() + "/profile");
        copyTree(Resources + "/modes/Standard", program.path() + "/Standard");
        // The profile of a run that found the Japanese inverters at 38400 baud.
        QFile profile(program.path() + "/profile/PreviousSet.VIZ");
        ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
        QByteArray saved = profile.readAll();
        profile.close();
        saved.replace("ID4=0", "ID4=3").replace("ID5=0", "ID5=3");
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        profile.write(saved);
        profile.close();

        std::vector<hvn::sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(hvn::sim::loadChainFile((Resources + "/sim/chain.ini").toStdString(), devices, error))
            << error;
        for (hvn::sim::SimDevice &d : devices) {
            hvn::sim::addSequenceRegisters(d); // as the simulator program does
            chain.addDevice(std::move(d));
        }
        hvn::sim::ServerOptions options;
        options.Serial = true;
        line = QDir(program.path()).filePath(QStringLiteral("ttyHVN0"));
        options.SerialLink = line.toStdString();
        ASSERT_TRUE(server.start(options, error)) << error;

        form = std::make_unique<hvn::TForm_Main>(program.path());
        form->FormShow();
        const int mode = form->Combo_SelectMode->findText(QStringLiteral("Standard"));
        ASSERT_GE(mode, 0);
        form->Combo_SelectMode->setCurrentIndex(mode);
        emit form->Combo_SelectMode->activated(mode);
        dialogs.Inputs = {QStringLiteral("9743")};
        form->Combo_COM->setEditText(line);
    }
    void TearDown() override { server.stop(); }

    // Two passes on the given page: the first selects inverter 4, the second reads it.
    void pollPage(QWidget *tab, const std::vector<const char *> &panels) {
        form->PageControl->setCurrentWidget(tab);
        for (const char *p : panels)
            ASSERT_FALSE(form->panel(QLatin1String(p))->isHidden()) << p;
        int passes = 0;
        bool timedOut = false;
        form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
            if (stop == 1)
                return 1;
            if (++passes == 1) {
                for (int k = 0; k < form->DeviceList.Count; ++k)
                    if (form->DeviceList.Ids[static_cast<std::size_t>(k)] == 4)
                        form->ExeSelectInv(k);
            }
            if (passes == 2)
                form->ClosePortClick();
            return 0;
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            form->ClosePortClick();
        });
        watchdog.start(60000);
        form->OpenPortClick();
        ASSERT_FALSE(timedOut);
        ASSERT_EQ(passes, 2);
        ASSERT_EQ(form->Bus.CurrentSlaveId, 4);
        for (const char *p : panels) {
            QWidget *panel = form->panel(QLatin1String(p));
            for (const QLabel *l : panel->findChildren<hvn::ValueLabel *>()) {
                if (l->isVisibleTo(panel)) {
                    EXPECT_NE(l->text(), QStringLiteral("??")) << p << " " << l->objectName().toStdString();
                }
            }
        }
    }
    QString text(const char *name) const {
        const auto *l = form->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    }

    QTemporaryDir program;
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs{dialogs};
    hvn::sim::SimChain chain;
    hvn::sim::SimServer server{chain};
    QString line;
    std::unique_ptr<hvn::TForm_Main> form;
};

TEST_F(OemPagesE2e, OnePassFillsEveryOemPanelOfBothPages) {
    pollPage(form->TabSheet2,
             {"Group_CorvaniMM", "Group_QZR_ThermalEvent", "Group_QZR_OpvEvent", "Group_QZR_VinEvent",
              "Group_QZR_OpvloEvent", "Group_QZR_SetPoint", "Group_QZR_Energy", "Group_InternalMeterPhaseU",
              "Group_InternalMeterPhaseW", "Group_InternalMeterPhaseUW"});
    // As resources/sim/family2.ini gives them.
    EXPECT_EQ(text("Label_QZR_OutputTime"), QStringLiteral("1234 Hour 25 Min."));
    EXPECT_EQ(text("Label_QZR_StartTime"), QStringLiteral("2021/01/14"));
    EXPECT_EQ(text("Label_QZR_CommMCU"), QStringLiteral("V01.16"));
    EXPECT_EQ(text("Group_QZR_ThmDT00"), QStringLiteral("01:02:05"));
    EXPECT_EQ(text("Group_QZR_ThmDT01"), QString());
    EXPECT_EQ(text("Label_QZR_SysOFR"), QStringLiteral("61.3 Hz"));
    EXPECT_EQ(text("Label_IMU_Pac"), QStringLiteral("-1000 W"));
    EXPECT_EQ(text("Label_IMUW_Pac"), QStringLiteral("500 W"));

    pollPage(form->TabSheet3,
             {"Group_RelayFunction1", "Group_Factory", "Group_K9MSetting", "Group_MPPTSwitch"});
    EXPECT_EQ(text("Label_SelectRelay"), QStringLiteral("Relay 1"));
    EXPECT_EQ(text("Label_AFCICount"), QStringLiteral("7"));
    EXPECT_EQ(text("Label_EUShadowInterval"), QStringLiteral("15.0"));
    for (int n : {1, 4, 6})
        EXPECT_TRUE(
            form->findChild<QAbstractButton *>(QStringLiteral("Radio_MPPTSwitchON%1").arg(n))->isChecked());
}

} // namespace
