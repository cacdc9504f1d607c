// The Japanese identity, protection, three-phase and shipment panels as a technician opens them: the
// Standard mode, the second family's access code, the device chosen in the device tree, the bundled chain on
// a pseudo-terminal.
#include "tests/support/bundled_program.h"
#include "tests/support/value_check.h"

#include <QAbstractButton>
#include <QTabWidget>

namespace {

// Each pass ends at the item before the external trip inputs, so every panel of the page is read once a pass.
constexpr hvn::PollSlot PassEnd = hvn::PollSlot::QofP_247;

class JapanProgram : public hvn::test::BundledProgram {
protected:
    // Standard mode with the second family's code; page 1 "Config", page 2 "Ctrl".
    void openPage(int pageIndex, std::initializer_list<const char *> panels) {
        start(QStringLiteral("Standard"));
        Dialogs.Inputs = {QStringLiteral("9743")};
        Form->PageControl->setCurrentWidget(pageIndex == 1 ? Form->TabSheet2 : Form->TabSheet3);
        ASSERT_EQ(Form->PageIndex, pageIndex) << Dialogs.Messages.join("; ").toStdString();
        for (const char *name : panels) {
            ASSERT_FALSE(Form->panel(QLatin1String(name))->isHidden()) << name;
            Panels << QLatin1String(name);
        }
    }

    // The device chosen in the tree, then polled until its panels are filled; the labels still without a
    // value.
    QStringList passOn(int slaveId) {
        const QStringList missing = pollUntilShown(
            [&] {
                QStringList out;
                for (const QString &name : Panels)
                    out << hvn::test::labelsWithoutValue(*Form->panel(name));
                return out;
            },
            slaveId, PassEnd);
        EXPECT_EQ(Form->Bus.CurrentSlaveId, slaveId);
        EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
        return missing;
    }

    QStringList Panels;
};

} // namespace

TEST_F(JapanProgram, TheSinglePhaseDeviceFillsItsIdentitySettingsAndMaskPanels) {
    openPage(1, {"Group_JapanVersion", "Group_JapanSet", "Group_JapanProtectSet"});
    const QStringList missing = passOn(4);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_TRUE(Form->findChild<QAbstractButton *>(QStringLiteral("Radio_JapanAntiActiveON"))->isChecked());
}

TEST_F(JapanProgram, TheThreePhaseDeviceFillsItsUserSettingAndShipmentPanels) {
    openPage(2, {"Group_UserSetJapan3P", "Group_ShipmentTest"});
    const QStringList missing = passOn(5);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_TRUE(Form->findChild<QAbstractButton *>(QStringLiteral("Radio_LEDTestOFF"))->isChecked());
}

TEST_F(JapanProgram, TheThreePhaseDeviceFillsItsIdentityPanel) {
    openPage(1, {"Group_JapanSet3P"});
    const QStringList missing = passOn(5);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}
