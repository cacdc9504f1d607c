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

namespace {

// The reads the device refused with an exception, as "F<function> <register>" from the frames logged.
QStringList refusedReads(const hvn::sim::SimChain &chain, int id) {
    QStringList out;
    std::vector<std::uint8_t> request;
    for (const hvn::sim::LogEntry &e : chain.log().entries()) {
        if (e.Chan != hvn::sim::Channel::Serial || e.Bytes.size() < 5)
            continue;
        if (e.Dir == hvn::sim::Direction::Rx)
            request = e.Bytes;
        else if (e.Dir == hvn::sim::Direction::Tx && e.Bytes[0] == id && (e.Bytes[1] & 0x80) != 0 &&
                 request.size() >= 4) {
            const QString read =
                QStringLiteral("F%1 %2").arg(request[1]).arg((request[2] << 8 | request[3]) + 1);
            if (!out.contains(read))
                out << read;
        }
    }
    return out;
}

} // namespace

// Every panel the second family's "Config" and "Ctrl" pages show reads something the single-phase
// inverter has; the exception panel counts none in a pass over it.
TEST_F(Family2Program, TheSinglePhaseInverterAnswersEveryReadOfTheSecondFamilysPages) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9743")};
    int page = 0;
    for (QWidget *tab : {static_cast<QWidget *>(Form->TabSheet2), static_cast<QWidget *>(Form->TabSheet3)}) {
        Form->PageControl->setCurrentWidget(tab);
        ASSERT_EQ(Form->PageIndex, ++page) << Dialogs.Messages.join("; ").toStdString();
        int before = 0;
        // Pass 1 chooses the inverter; pass 2 reads it.
        run([&](int pass) {
            if (pass > 1)
                return true;
            before = Form->Bus.ExceptionCount;
            return !selectDevice(4);
        });
        ASSERT_FALSE(TimedOut);
        ASSERT_EQ(Form->Bus.CurrentSlaveId, 4);
        EXPECT_EQ(Form->Bus.ExceptionCount, before)
            << Form->statusText(hvn::Modbus::StatusExceptions).toStdString();
    }
    const QStringList refused = refusedReads(Chain, 4);
    EXPECT_TRUE(refused.isEmpty()) << refused.join(", ").toStdString();
}
