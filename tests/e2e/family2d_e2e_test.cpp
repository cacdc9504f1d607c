// The second family's service page as a technician opens it: the bundled configuration and chain on a
// pseudo-terminal, the "Ctrl" page behind its family code, the Japanese single-phase inverter (ID 4)
// selected. A pass fills the raw counts, the gain table and the example user poll rows.
#include "tests/support/bundled_program.h"

#include <QLabel>
#include <QTabWidget>

namespace {

class ServiceProgram : public hvn::test::BundledProgram {};

TEST_F(ServiceProgram, OnePassFillsCountsGainsAndUserRowsOfTheSelectedInverter) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9743")};
    Form->PageControl->setCurrentWidget(Form->TabSheet3);
    ASSERT_EQ(Form->PageIndex, 2) << Dialogs.Messages.join("; ").toStdString();
    for (const char *p : {"Group_ADC", "Group_VIPGain", "Group_Poll01", "Group_Poll03", "Group_Poll04"})
        ASSERT_FALSE(Form->panel(QLatin1String(p))->isHidden()) << p;

    run([&](int pass) { return pass == 1 ? !selectDevice(4) : true; });

    ASSERT_FALSE(TimedOut);
    ASSERT_EQ(Form->Bus.CurrentSlaveId, 4);
    const auto text = [&](const char *name) {
        const auto *l = Form->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    };
    // Counts as resources/sim/family2_service.ini gives them: 1000 + 20 x page + word.
    EXPECT_EQ(text("Label_Output1AdcVolt"), QStringLiteral("1000"));
    EXPECT_EQ(text("Label_Input12AdcPower"), QStringLiteral("2182"));
    EXPECT_EQ(text("Label_PbusAdcVolt"), QStringLiteral("2280"));
    EXPECT_EQ(text("Label_NbusAdcVolt"), QStringLiteral("2300"));
    EXPECT_NE(text("Label_GainIndex"), QStringLiteral("??"));
    EXPECT_NE(text("Label_VoltHighGain"), QStringLiteral("??"));
    // The Standard mode's example rows.
    EXPECT_EQ(text("Label_PollVal01"), QString::number(*Chain.input(4, 40963)));
    EXPECT_EQ(text("Label_PollVal03"), QStringLiteral("0"));    // a coil
    EXPECT_EQ(text("Label_PollVal21"), QStringLiteral("-120")); // signed
    EXPECT_EQ(text("Label_PollVal31"), QStringLiteral("0002")); // hex
    EXPECT_EQ(text("Label_PollVal32"), QStringLiteral("484A")); // "HJ"
}

} // namespace
