// The first-family configuration and control pages as a technician opens them: the Standard mode, the
// page's access code typed into the dialog, the bundled chain on a pseudo-terminal. Every value label shows
// a device value within a few passes, a maximum-power choice runs its command with its pauses and reads back,
// and so does a Q(P) point.
#include "tests/support/bundled_program.h"
#include "tests/support/value_check.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

class Family1Program : public hvn::test::BundledProgram {
protected:
    void openConfigPage() {
        start(QStringLiteral("Standard"));
        Dialogs.Inputs = {QStringLiteral("9826")};
        Form->PageControl->setCurrentWidget(Form->TabSheet2);
        ASSERT_EQ(Form->PageIndex, 1) << Dialogs.Messages.join("; ").toStdString();
    }

    void openControlPage() {
        start(QStringLiteral("Standard"));
        Dialogs.Inputs = {QStringLiteral("9826")};
        Form->PageControl->setCurrentWidget(Form->TabSheet3);
        ASSERT_EQ(Form->PageIndex, 2) << Dialogs.Messages.join("; ").toStdString();
    }

    // The response delay of Q(U) is shown only by the design popup and never read; rows below a panel's
    // height (the active slope while it is not shown) are covered.
    QStringList labelsWithoutValue(int page = 1) const {
        QStringList out;
        for (hvn::GroupPanel *panel : shownPanels(page))
            out << hvn::test::labelsWithoutValue(*panel, [panel](const hvn::ValueLabel &l) {
                return l.objectName() == QLatin1String("Label_ReDelayT1") || l.y() >= panel->height();
            });
        return out;
    }

    // The writes to the relay coils and the rating register that the simulator received from entry `from`
    // on: (time, function, register from 1, value). The page's selector writes are left out.
    struct Write {
        std::int64_t Ms;
        int Function, Register, Value;
    };
    std::vector<Write> writesSince(std::size_t from) const {
        std::vector<Write> out;
        const auto entries = Chain.log().entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const auto &b = entries[i].Bytes;
            if (entries[i].Dir != hvn::sim::Direction::Rx || b.size() != 8 || (b[1] != 5 && b[1] != 6))
                continue;
            const int reg = ((b[2] << 8) | b[3]) + 1;
            if (reg == 24593 || reg == 24594 || reg == 24858)
                out.push_back({entries[i].Ms, b[1], reg, (b[4] << 8) | b[5]});
        }
        return out;
    }
};

} // namespace

TEST_F(Family1Program, ConfigPageShowsADeviceValueInEveryLabelWithinAFewPasses) {
    openConfigPage();
    const QStringList missing = pollUntilShown([&] {
        QStringList out = labelsWithoutValue();
        int labels = 0;
        for (hvn::GroupPanel *panel : shownPanels(1))
            labels += panel->findChildren<hvn::ValueLabel *>().size();
        if (labels < 100)
            out << QStringLiteral("%1 labels").arg(labels);
        return out;
    });
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    EXPECT_GE(shownPanels(1).size(), 30u);
}

TEST_F(Family1Program, MaximumPowerChoiceRunsItsStepsWithTheirPausesAndReadsBack) {
    openConfigPage();
    auto *combo = Form->findChild<QComboBox *>(QStringLiteral("Combo_MaxApparentPowerQ480ZK"));
    auto *label = Form->findChild<QLabel *>(QStringLiteral("Label_MaxApparentPowerQ480ZK"));
    ASSERT_TRUE(combo && label);
    std::size_t mark = 0;
    QString before, after;
    hvn::ValueColour afterColour = hvn::ValueColour::None;
    run([&](int pass) {
        if (pass == 1) {
            before = label->text();
            mark = Chain.log().entries().size();
            combo->setCurrentIndex(1);
            emit combo->activated(1);
            return false;
        }
        after = label->text();
        afterColour = hvn::GetValueColour(label);
        return true;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_EQ(before, "125KW/140KVA/135.0A");
    EXPECT_EQ(after, "125KW/132KVA/127.5A");
    EXPECT_EQ(afterColour, hvn::ValueColour::Blue);
    EXPECT_EQ(Chain.holding(1, 24858), 1242);

    // Both relays off, the rating, both relays on, with the pauses after each step.
    const std::vector<Write> w = writesSince(mark);
    ASSERT_EQ(w.size(), 5u);
    const int expected[][3] = {
        {5, 24593, 0x0000}, {5, 24594, 0x0000}, {6, 24858, 1242}, {5, 24593, 0xFF00}, {5, 24594, 0xFF00}};
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].Function, expected[i][0]) << i;
        EXPECT_EQ(w[i].Register, expected[i][1]) << i;
        EXPECT_EQ(w[i].Value, expected[i][2]) << i;
    }
    const int pauses[] = {200, 500, 500, 200};
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        EXPECT_GE(w[i + 1].Ms - w[i].Ms, pauses[i]) << "after step " << i;
}

TEST_F(Family1Program, ControlPageShowsADeviceValueInEveryLabelWithinAFewPasses) {
    openControlPage();
    const QStringList missing = pollUntilShown([&] {
        QStringList out = labelsWithoutValue(2);
        int labels = 0;
        for (hvn::GroupPanel *panel : shownPanels(2))
            labels += panel->findChildren<hvn::ValueLabel *>().size();
        if (labels < 100)
            out << QStringLiteral("%1 labels").arg(labels);
        return out;
    });
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    EXPECT_GE(shownPanels(2).size(), 20u);
}

TEST_F(Family1Program, AQofPPointWrittenReadsBack) {
    openControlPage();
    auto *edit = Form->findChild<QLineEdit *>(QStringLiteral("Edit_QofP_P3_247"));
    auto *label = Form->findChild<QLabel *>(QStringLiteral("Label_QofP_P3_247"));
    ASSERT_TRUE(edit && label);
    QString after;
    hvn::ValueColour afterColour = hvn::ValueColour::None;
    run([&](int pass) {
        if (pass == 1) {
            edit->setText(QStringLiteral("50.0"));
            QTest::keyClick(edit, Qt::Key_Return);
            return false;
        }
        after = label->text();
        afterColour = hvn::GetValueColour(label);
        return true;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_EQ(Chain.holding(1, 48873), std::optional<std::uint16_t>(500));
    EXPECT_EQ(after, QStringLiteral("50.0%"));
    EXPECT_EQ(afterColour, hvn::ValueColour::Blue);
}
