// The program as a technician starts it: the bundled configuration, a bundled mode, the bundled simulated
// chain on a pseudo-terminal, connect. Within a few passes every value of every panel on the "Main" page
// shows a device value in blue; in design mode a panel taken off the page is no longer read from the device.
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

namespace {

// The shown value labels of the page that lack a device value (only the blue ones when onlyBlue), and a
// line for each count that falls short of what the page shows.
QStringList lacking(QWidget *page, bool onlyBlue, int leastPanels, int leastValues) {
    QStringList out;
    int panelsShown = 0;
    int values = 0;
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        ++panelsShown;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>()) {
            const hvn::ValueColour colour = hvn::GetValueColour(label);
            if (label->isHidden() || (onlyBlue && colour != hvn::ValueColour::Blue))
                continue;
            ++values;
            if (label->text() == "??" || colour == hvn::ValueColour::Red)
                out << panel->objectName() + " " + label->objectName() + ": " + label->text();
        }
    }
    if (panelsShown < leastPanels)
        out << QStringLiteral("%1 panels shown").arg(panelsShown);
    if (values < leastValues)
        out << QStringLiteral("%1 values").arg(values);
    return out;
}

} // namespace

TEST_F(BundledProgram, StandardModeFillsEveryPanelOverAPseudoTerminal) {
    start(QStringLiteral("Standard"));
    QWidget *page = Form->Scroll_Page1->widget();
    const QStringList missing = pollUntilShown([&] { return lacking(page, false, 10, 60); });
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
}

TEST_F(BundledProgram, ConfigPageWithItsCodeFillsItsPanelsOverAPseudoTerminal) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9826")};
    Form->PageControl->setCurrentWidget(Form->TabSheet2);
    ASSERT_EQ(Form->PageIndex, 1) << Dialogs.Messages.join("; ").toStdString();
    QWidget *page = Form->Scroll_Page2->widget();
    const QStringList missing = pollUntilShown([&] { return lacking(page, true, 10, 40); });
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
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
