// The program as a technician starts it: the bundled configuration, a bundled mode, the bundled simulated
// chain on a pseudo-terminal, connect. After two passes every value of every panel on the "Main" page shows a
// device value in blue; in design mode a panel taken off the page is no longer read from the device.
#include "panels/value_label.h"
#include "tests/support/bundled_program.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>

namespace {

// Counts the function-4 requests for input register `reg` in the simulator's log from entry `from` on.
int readsOf(const hvn::sim::SimChain &chain, int reg, std::size_t from) {
    const auto entries = chain.log().entries();
    int n = 0;
    for (std::size_t i = from; i < entries.size(); ++i) {
        const auto &b = entries[i].Bytes;
        if (entries[i].Dir == hvn::sim::Direction::Rx && b.size() == 8 && b[1] == 4 &&
            ((b[2] << 8) | b[3]) == reg - 1)
            ++n;
    }
    return n;
}

using BundledProgram = hvn::test::BundledProgram;

} // namespace

TEST_F(BundledProgram, StandardModeFillsEveryPanelOverAPseudoTerminal) {
    start(QStringLiteral("Standard"));
    int passes = 0;
    run([&](int pass) {
        passes = pass;
        return pass == 2;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    EXPECT_EQ(Form->Bus.NoReplyCount, 0);

    int panelsShown = 0;
    int valuesChecked = 0;
    QWidget *page = Form->Scroll_Page1->widget();
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        ++panelsShown;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>()) {
            if (label->isHidden())
                continue;
            ++valuesChecked;
            EXPECT_NE(label->text(), "??")
                << panel->objectName().toStdString() << " " << label->objectName().toStdString();
            EXPECT_NE(hvn::GetValueColour(label), hvn::ValueColour::Red)
                << panel->objectName().toStdString() << " " << label->objectName().toStdString();
        }
    }
    EXPECT_GE(panelsShown, 10);
    EXPECT_GE(valuesChecked, 60);
}

TEST_F(BundledProgram, ConfigPageWithItsCodeFillsItsPanelsOverAPseudoTerminal) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9826")};
    Form->PageControl->setCurrentWidget(Form->TabSheet2);
    ASSERT_EQ(Form->PageIndex, 1) << Dialogs.Messages.join("; ").toStdString();
    int passes = 0;
    run([&](int pass) {
        passes = pass;
        return pass == 2;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(Form->Bus.NoReplyCount, 0);
    int panelsShown = 0;
    int valuesChecked = 0;
    QWidget *page = Form->Scroll_Page2->widget();
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        ++panelsShown;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>()) {
            if (label->isHidden() || hvn::GetValueColour(label) != hvn::ValueColour::Blue)
                continue;
            ++valuesChecked;
            EXPECT_NE(label->text(), "??")
                << panel->objectName().toStdString() << " " << label->objectName().toStdString();
        }
    }
    EXPECT_GE(panelsShown, 10);
    EXPECT_GE(valuesChecked, 40);
}

TEST_F(BundledProgram, DesignModePanelTakenOffThePageIsNoLongerRead) {
    start(QStringLiteral("Moonlarks"));
    hvn::GroupPanel *temper = Form->panel(QStringLiteral("Group_Temper1"));
    ASSERT_FALSE(temper->isHidden());

    constexpr int TemperatureNow = 1080;
    constexpr int VersionBlock = 40963;
    std::size_t mark = 0;
    int temperReadsFirstPass = 0, temperReadsAfter = -1, versionReadsAfter = 0;
    run([&](int pass) {
        if (pass == 1) {
            temperReadsFirstPass = readsOf(Chain, TemperatureNow, 0);
            mark = Chain.log().entries().size();
            // A double click on the panel's title takes it off the page in design mode.
            const QPointF title(20, 10);
            QMouseEvent click(QEvent::MouseButtonDblClick, title, temper->mapToGlobal(title), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(temper, &click);
            return false;
        }
        temperReadsAfter = readsOf(Chain, TemperatureNow, mark);
        versionReadsAfter = readsOf(Chain, VersionBlock, mark);
        return true;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_TRUE(temper->isHidden());
    EXPECT_EQ(temperReadsFirstPass, 1);
    EXPECT_EQ(temperReadsAfter, 0);
    EXPECT_GE(versionReadsAfter, 1);
}
