// The second family's service page as a technician opens it: the bundled configuration and chain on a
// pseudo-terminal, the "Ctrl" page behind its family code, the Japanese single-phase inverter (ID 4)
// selected. Polling fills the raw counts, the gain table and the example user poll rows.
#include "tests/support/bundled_program.h"
#include "tests/support/page_widgets.h"

#include <QLabel>
#include <QTabWidget>

namespace {

class ServiceProgram : public hvn::test::BundledProgram {};

TEST_F(ServiceProgram, CountsGainsAndUserRowsOfTheSelectedInverterAreFilled) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9743")};
    Form->PageControl->setCurrentWidget(Form->TabSheet3);
    ASSERT_EQ(Form->PageIndex, 2) << Dialogs.Messages.join("; ").toStdString();
    for (const char *p : {"Group_ADC", "Group_VIPGain", "Group_Poll01", "Group_Poll03", "Group_Poll04"})
        ASSERT_FALSE(Form->panel(QLatin1String(p))->isHidden()) << p;

    const auto text = [&](const char *name) {
        return hvn::test::PageWidgets(Form.get()).text(QLatin1String(name));
    };
    const std::pair<const char *, QString> expected[] = {
        // Counts as resources/sim/family2_service.ini gives them: 1000 + 20 x page + word.
        {"Label_Output1AdcVolt", QStringLiteral("1000")},
        {"Label_Input12AdcPower", QStringLiteral("2182")},
        {"Label_PbusAdcVolt", QStringLiteral("2280")},
        {"Label_NbusAdcVolt", QStringLiteral("2300")},
        // The Standard mode's example rows.
        {"Label_PollVal01", QString::number(*Chain.input(4, 40963))},
        {"Label_PollVal03", QStringLiteral("0")},    // a coil
        {"Label_PollVal21", QStringLiteral("-120")}, // signed
        {"Label_PollVal31", QStringLiteral("0002")}, // hex
        {"Label_PollVal32", QStringLiteral("484A")}, // "HJ"
    };
    const QStringList missing = pollUntilShown(
        [&] {
            QStringList out;
            for (const auto &[name, value] : expected)
                if (text(name) != value)
                    out << QStringLiteral("%1: \"%2\", not \"%3\"")
                               .arg(QLatin1String(name), text(name), value);
            for (const char *name : {"Label_GainIndex", "Label_VoltHighGain"})
                if (text(name) == QStringLiteral("??"))
                    out << QLatin1String(name) + QStringLiteral(": ??");
            return out;
        },
        4);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_EQ(Form->Bus.CurrentSlaveId, 4);
}

} // namespace
