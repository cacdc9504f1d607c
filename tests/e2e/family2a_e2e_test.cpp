// The Japanese user-setting panels as a technician opens them: the Standard mode, the second family's access
// code, the single-phase inverter chosen in the device tree, the bundled chain on a pseudo-terminal.
#include "tests/support/bundled_program.h"
#include "tests/support/value_check.h"

#include <QComboBox>
#include <QTabWidget>

namespace {

const char *const Panels[] = {"Group_JapUserSet", "Group_JapUserSet_Old", "Group_RPR_OVGR"};

// Each pass ends at the item before the external trip inputs, so the inputs' panel is read once a pass.
constexpr hvn::PollSlot PassEnd = hvn::PollSlot::QofP_247;

class Family2Program : public hvn::test::BundledProgram {
protected:
    // Standard mode, the user-setting page, device 4 chosen in the tree during the first pass.
    void openUserSettingPage() {
        start(QStringLiteral("Standard"));
        Dialogs.Inputs = {QStringLiteral("9743")};
        Form->PageControl->setCurrentWidget(Form->TabSheet2);
        ASSERT_EQ(Form->PageIndex, 1) << Dialogs.Messages.join("; ").toStdString();
        for (const char *name : Panels)
            ASSERT_FALSE(Form->panel(QLatin1String(name))->isHidden()) << name;
    }

    QStringList labelsWithoutValue() const {
        QStringList out;
        for (const char *name : Panels)
            out << hvn::test::labelsWithoutValue(*Form->panel(QLatin1String(name)));
        return out;
    }
};

} // namespace

TEST_F(Family2Program, TheSinglePhaseDeviceFillsEveryLabelOfItsThreePanels) {
    openUserSettingPage();
    const QStringList missing = pollUntilShown(
        [&] {
            QStringList out = labelsWithoutValue();
            int shown = 0;
            for (const char *name : Panels)
                for (const auto *label : Form->panel(QLatin1String(name))->findChildren<hvn::ValueLabel *>())
                    shown += label->isHidden() ? 0 : 1;
            if (shown < 40)
                out << QStringLiteral("%1 labels shown").arg(shown);
            return out;
        },
        4, PassEnd);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_EQ(Form->Bus.CurrentSlaveId, 4);
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
}

TEST_F(Family2Program, ComboChoiceReachesTheDeviceAndReadsBackBlue) {
    openUserSettingPage();
    auto *combo = Form->findChild<QComboBox *>(QStringLiteral("Combo_JapUFRDelayTime"));
    auto *label = Form->findChild<QLabel *>(QStringLiteral("Label_JapUFRDelayTime"));
    ASSERT_TRUE(combo && label);
    QString before, after;
    hvn::ValueColour colour = hvn::ValueColour::None;
    run(
        [&](int pass) {
            if (pass == 1)
                return !selectDevice(4);
            if (pass == 2) {
                before = label->text();
                const int index = combo->findText(QStringLiteral("2"));
                combo->setCurrentIndex(index);
                emit combo->activated(index);
                return index < 0;
            }
            after = label->text();
            colour = hvn::GetValueColour(label);
            return true;
        },
        PassEnd);

    EXPECT_FALSE(TimedOut);
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    EXPECT_EQ(before, "1.0 sec");
    EXPECT_EQ(Chain.holding(4, 48147), 200);
    EXPECT_EQ(Chain.holding(1, 48147), std::nullopt) << "only the chosen device is written";
    EXPECT_EQ(after, "2.0 sec");
    EXPECT_EQ(colour, hvn::ValueColour::Blue);
}
