/*
 * Tests how lines are added to a log text box. AppendLogLine clears a box holding more than 5000
 * lines before adding, returns 1 for a null box, and never pumps events. LogLine and LogLineRed go
 * through a LogBox sink and pump events once per line; only the red line carries its own colour.
 * PumpingClock installs a virtual clock whose pump processes Qt events, so pumpCount tells how
 * often each call yielded.
 */
#include "mainwindow/logbox.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

QString lastLine(const QTextEdit &box) {
    return box.document()->lastBlock().text();
}

QColor lineColour(const QTextEdit &box, int line) {
    const QTextBlock block = box.document()->findBlockByNumber(line);
    // Reads the foreground of the block's first fragment, which is the colour the line starts in.
    return block.begin().fragment().charFormat().foreground().color();
}

bool lineHasOwnColour(const QTextEdit &box, int line) {
    const QTextBlock block = box.document()->findBlockByNumber(line);
    // False means the line sets no foreground of its own and inherits the box's default.
    return block.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush);
}

// Window events run inside the virtual clock's pump, as they would inside a real wait.
struct PumpingClock {
    VirtualClock clock;
    // Declared after clock so it is built after it and installs an existing clock for the struct's
    // lifetime.
    ScopedClock use{clock};
    PumpingClock() {
        clock.setPumpHook([] { QCoreApplication::processEvents(); });
    }
};

} // namespace

// 5000 lines are kept and gain one (5001). 5001 lines are cleared first, leaving only "new" (1).
// With Limit::None, 5001 simply becomes 5002.
TEST(AppendLogLine, EmptiesABoxOfMoreThan5000LinesBeforeAdding) {
    const struct {
        LogBox::Limit limit;
        int before;
        int after;
    } cases[] = {{LogBox::Limit::ClearPast5000Lines, 0, 1},
                 {LogBox::Limit::ClearPast5000Lines, 1, 2},
                 {LogBox::Limit::ClearPast5000Lines, 5000, 5001},
                 {LogBox::Limit::ClearPast5000Lines, 5001, 1},
                 {LogBox::Limit::None, 5001, 5002}};
    for (const auto &c : cases) {
        QTextEdit box;
        box.setReadOnly(true);
        QStringList lines;
        for (int i = 0; i < c.before; ++i)
            lines << QString::number(i);
        // Joining N lines gives N blocks; zero lines leaves an empty box that counts as 0, as
        // asserted below.
        box.setPlainText(lines.join(QLatin1Char('\n')));
        ASSERT_EQ(LogLineCount(&box), c.before);
        if (c.limit == LogBox::Limit::ClearPast5000Lines)
            EXPECT_EQ(AppendLogLine(&box, QStringLiteral("new")), 0);
        else
            LogBox(&box).addLine(QStringLiteral("new"));
        EXPECT_EQ(LogLineCount(&box), c.after) << c.before;
        EXPECT_EQ(lastLine(box), "new");
    }
}

TEST(AppendLogLine, ReportsAMissingBoxAndProcessesNoEvents) {
    PumpingClock p;
    QTextEdit box;
    EXPECT_EQ(AppendLogLine(nullptr, QStringLiteral("x")), 1);
    EXPECT_EQ(AppendLogLine(&box, QStringLiteral("x")), 0);
    // Neither the null case nor the real append ran a pump.
    EXPECT_EQ(p.clock.pumpCount(), 0);
}

TEST(LogLine, AddsPlainTextAtTheEndAndScrollsToTheBottomWhenEventsRun) {
    PumpingClock p;
    QTextEdit box;
    box.setReadOnly(true);
    box.resize(200, 80);
    box.show();
    for (int i = 0; i < 50; ++i)
        AppendLogLine(&box, QStringLiteral("line %1").arg(i));
    QCoreApplication::processEvents();
    box.verticalScrollBar()->setValue(0);

    LogBox sink(&box);
    EXPECT_EQ(LogLine(sink, QStringLiteral("<b>device</b>")), 0);
    EXPECT_EQ(p.clock.pumpCount(), 1);
    // The markup stays literal, showing the line was added as plain text.
    EXPECT_EQ(lastLine(box), "<b>device</b>");
    EXPECT_EQ(LogLineCount(&box), 51);
    ASSERT_GT(box.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
}

TEST(LogLineRed, ColoursOnlyItsOwnLine) {
    PumpingClock p;
    QTextEdit box;
    LogBox sink(&box);
    LogLine(sink, QStringLiteral("plain"));
    LogLineRed(sink, QStringLiteral("alarm"));
    LogLine(sink, QStringLiteral("after"));
    AppendLogLine(&box, QStringLiteral("appended"));
    EXPECT_EQ(box.toPlainText(), "plain\nalarm\nafter\nappended");
    EXPECT_FALSE(lineHasOwnColour(box, 0));
    EXPECT_EQ(lineColour(box, 1), QColor(255, 0, 0));
    EXPECT_FALSE(lineHasOwnColour(box, 2));
    EXPECT_FALSE(lineHasOwnColour(box, 3));
    // Three pumps, one for each LogLine and LogLineRed call; the final AppendLogLine adds none.
    EXPECT_EQ(p.clock.pumpCount(), 3);
}
