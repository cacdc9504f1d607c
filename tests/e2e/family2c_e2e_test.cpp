// The OEM panels as a technician opens them: the bundled configuration and chain on a pseudo-terminal,
// the "Config" and "Ctrl" pages of the bundled "Standard" mode behind the second family's code, the
// Japanese single-phase inverter (ID 4) selected. One pass fills every panel with device values.
#include "tests/support/bundled_program.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>

namespace {

class OemPagesE2e : public hvn::test::BundledProgram {
protected:
    void SetUp() override {
        start(QStringLiteral("Standard"));
        Dialogs.Inputs = {QStringLiteral("9743")};
    }

    // Two passes on the given page: the first selects inverter 4, the second reads it.
    void pollPage(QWidget *tab, const std::vector<const char *> &panels) {
        Form->PageControl->setCurrentWidget(tab);
        for (const char *p : panels)
            ASSERT_FALSE(Form->panel(QLatin1String(p))->isHidden()) << p;
        run([&](int pass) { return pass == 1 ? !selectDevice(4) : true; });
        ASSERT_FALSE(TimedOut);
        ASSERT_EQ(Form->Bus.CurrentSlaveId, 4);
        for (const char *p : panels) {
            QWidget *panel = Form->panel(QLatin1String(p));
            for (const QLabel *l : panel->findChildren<hvn::ValueLabel *>()) {
                if (l->isVisibleTo(panel)) {
                    EXPECT_NE(l->text(), QStringLiteral("??")) << p << " " << l->objectName().toStdString();
                }
            }
        }
    }
    QString text(const char *name) const {
        const auto *l = Form->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
};

TEST_F(OemPagesE2e, OnePassFillsEveryOemPanelOfBothPages) {
    pollPage(Form->TabSheet2,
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

    pollPage(Form->TabSheet3,
             {"Group_RelayFunction1", "Group_Factory", "Group_K9MSetting", "Group_MPPTSwitch"});
    EXPECT_EQ(text("Label_SelectRelay"), QStringLiteral("Relay 1"));
    EXPECT_EQ(text("Label_AFCICount"), QStringLiteral("7"));
    EXPECT_EQ(text("Label_EUShadowInterval"), QStringLiteral("15.0"));
    for (int n : {1, 4, 6})
        EXPECT_TRUE(
            Form->findChild<QAbstractButton *>(QStringLiteral("Radio_MPPTSwitchON%1").arg(n))->isChecked());
}

} // namespace
