// The third family's pages as a technician opens them: the Standard mode, the third family's access code,
// the storage inverter chosen in the device tree with its meter at ID 252, the legacy readings, the bundled
// chain on a pseudo-terminal. Each page's panels are filled within a few passes.
#include "tests/support/bundled_program.h"
#include "tests/support/value_check.h"

#include <QTabWidget>

namespace {

class Family3Program : public hvn::test::BundledProgram {};

// Nothing on the device fills these: the load panels' PF, the legacy panels' averages, and the AC panels
// of the second and third phase, which have no poll item. They keep their "??".
bool unfilled(const hvn::ValueLabel &label) {
    const QString name = label.objectName();
    const QString panel = label.parentWidget() ? label.parentWidget()->objectName() : QString();
    return name.startsWith("Label_PFload") || (name.startsWith("Label_Maravel") && name.contains("Ave")) ||
           panel == "Group_MaravelAc2" || panel == "Group_MaravelAc3";
}

// What a page's shown panels lack: the labels without a device value, and the labels nothing fills that no
// longer show "??".
QStringList missingOn(const std::vector<hvn::GroupPanel *> &panels) {
    QStringList out;
    for (const hvn::GroupPanel *panel : panels) {
        out << hvn::test::labelsWithoutValue(*panel, unfilled);
        for (const hvn::ValueLabel *label : panel->findChildren<hvn::ValueLabel *>())
            if (unfilled(*label) && label->text() != "??")
                out << hvn::test::describe(*panel, *label) + " (nothing fills it)";
    }
    return out;
}

} // namespace

TEST_F(Family3Program, BothPagesOfTheStorageInverterAreFilled) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9918")};
    Form->PageControl->setCurrentWidget(Form->TabSheet2);
    ASSERT_EQ(Form->PageIndex, 1) << Dialogs.Messages.join("; ").toStdString();
    const QStringList missing5 = pollUntilShown([&] { return missingOn(shownPanels(1)); }, 6);
    EXPECT_TRUE(missing5.isEmpty()) << missing5.join("\n").toStdString();
    EXPECT_EQ(shownPanels(1).size(), 16u);

    Form->PageControl->setCurrentWidget(Form->TabSheet3);
    ASSERT_EQ(Form->PageIndex, 2) << Dialogs.Messages.join("; ").toStdString();
    const QStringList missing6 = pollUntilShown([&] { return missingOn(shownPanels(2)); }, 6);
    EXPECT_TRUE(missing6.isEmpty()) << missing6.join("\n").toStdString();
    EXPECT_GE(shownPanels(2).size(), 6u);

    EXPECT_EQ(Form->Bus.CurrentSlaveId, 6);
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
}
