// The OEM panels as a technician opens them: the bundled configuration and chain on a pseudo-terminal,
// the "Config" and "Ctrl" pages of the bundled "Standard" mode behind the second family's code, the
// Japanese single-phase inverter (ID 4) selected. A few passes fill every panel with device values.
#include "tests/support/bundled_program.h"
#include "tests/support/page_widgets.h"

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

    // The page polled, inverter 4 chosen in the first pass, until every value label of the panels is filled
    // and the named labels show what the device holds; what is still missing.
    using Texts = std::vector<std::pair<const char *, QString>>;
    QStringList pollPage(QWidget *tab, const std::vector<const char *> &panels, const Texts &expected) {
        Form->PageControl->setCurrentWidget(tab);
        for (const char *p : panels)
            EXPECT_FALSE(Form->panel(QLatin1String(p))->isHidden()) << p;
        const QStringList missing = pollUntilShown(
            [&] {
                QStringList out;
                for (const char *p : panels) {
                    QWidget *panel = Form->panel(QLatin1String(p));
                    for (const QLabel *l : panel->findChildren<hvn::ValueLabel *>())
                        if (l->isVisibleTo(panel) && l->text() == QStringLiteral("??"))
                            out << QLatin1String(p) + " " + l->objectName();
                }
                for (const auto &[name, value] : expected)
                    if (text(name) != value)
                        out << QStringLiteral("%1: \"%2\", not \"%3\"")
                                   .arg(QLatin1String(name), text(name), value);
                return out;
            },
            4);
        EXPECT_EQ(Form->Bus.CurrentSlaveId, 4);
        return missing;
    }
    QString text(const char *name) const {
        return hvn::test::PageWidgets(Form.get()).text(QLatin1String(name));
    }
};

TEST_F(OemPagesE2e, EveryOemPanelOfBothPagesIsFilled) {
    // As resources/sim/family2.ini gives them.
    QStringList missing =
        pollPage(Form->TabSheet2,
                 {"Group_CorvaniMM", "Group_QZR_ThermalEvent", "Group_QZR_OpvEvent", "Group_QZR_VinEvent",
                  "Group_QZR_OpvloEvent", "Group_QZR_SetPoint", "Group_QZR_Energy",
                  "Group_InternalMeterPhaseU", "Group_InternalMeterPhaseW", "Group_InternalMeterPhaseUW"},
                 {{"Label_QZR_OutputTime", QStringLiteral("1234 Hour 25 Min.")},
                  {"Label_QZR_StartTime", QStringLiteral("2021/01/14")},
                  {"Label_QZR_CommMCU", QStringLiteral("V01.16")},
                  {"Group_QZR_ThmDT00", QStringLiteral("01:02:05")},
                  {"Group_QZR_ThmDT01", QString()},
                  {"Label_QZR_SysOFR", QStringLiteral("61.3 Hz")},
                  {"Label_IMU_Pac", QStringLiteral("-1000 W")},
                  {"Label_IMUW_Pac", QStringLiteral("500 W")}});
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();

    missing = pollPage(Form->TabSheet3,
                       {"Group_RelayFunction1", "Group_Factory", "Group_K9MSetting", "Group_MPPTSwitch"},
                       {{"Label_SelectRelay", QStringLiteral("Relay 1")},
                        {"Label_AFCICount", QStringLiteral("7")},
                        {"Label_EUShadowInterval", QStringLiteral("15.0")}});
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    for (int n : {1, 4, 6})
        EXPECT_TRUE(
            Form->findChild<QAbstractButton *>(QStringLiteral("Radio_MPPTSwitchON%1").arg(n))->isChecked());
}

} // namespace
