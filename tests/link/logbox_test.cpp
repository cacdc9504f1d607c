/*
 * Tests the log box helpers on a QTextEdit: appending lines, emptying a box that holds more than
 * 5000 lines, a red line, hex dumps of received bytes, and how many window event passes each
 * helper makes. Events run only through a virtual clock whose pump hook processes them, so the
 * clock's pump count tells how often a helper let events run.
 */
#include "link/logbox.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <vector>

using namespace hvn;

namespace {

QString lastLine(const QTextEdit &box) {
    return box.document()->lastBlock().text();
}

QColor lineColour(const QTextEdit &box, int line) {
    const QTextBlock block = box.document()->findBlockByNumber(line);
    // The colour is read from the block's first fragment, so it is the colour the line starts
    // with.
    return block.begin().fragment().charFormat().foreground().color();
}

bool lineHasOwnColour(const QTextEdit &box, int line) {
    const QTextBlock block = box.document()->findBlockByNumber(line);
    // Testing for the property, not the colour, tells a line with no colour of its own from one
    // set to the default colour.
    return block.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush);
}

// Window events run inside the virtual clock's pump, as they would inside a real wait.
struct PumpingClock {
    VirtualClock clock;
    // Declared after clock, so it is built after the clock and destroyed before it.
    ScopedClock use{clock};
    PumpingClock() {
        clock.setPumpHook([] { QCoreApplication::processEvents(); });
    }
};

} // namespace

TEST(AppendLogLine, EmptiesABoxOfMoreThan5000LinesBeforeAdding) {
    const struct {
        int before;
        int after;
    } cases[] = {{0, 1}, {1, 2}, {5000, 5001}, {5001, 1}};
    for (const auto &c : cases) {
        QTextEdit box;
        box.setReadOnly(true);
        QStringList lines;
        for (int i = 0; i < c.before; ++i)
            lines << QString::number(i);
        box.setPlainText(lines.join(QLatin1Char('\n')));
        ASSERT_EQ(LogLineCount(&box), c.before);
        EXPECT_EQ(AppendLogLine(&box, QStringLiteral("new")), 0);
        EXPECT_EQ(LogLineCount(&box), c.after) << c.before;
        EXPECT_EQ(lastLine(box), "new");
    }
}

TEST(AppendLogLine, ReportsAMissingBoxAndProcessesNoEvents) {
    PumpingClock p;
    QTextEdit box;
    EXPECT_EQ(AppendLogLine(nullptr, QStringLiteral("x")), 1);
    EXPECT_EQ(AppendLogLine(&box, QStringLiteral("x")), 0);
    // A pump count of 0 shows that AppendLogLine let no events run, even for a real box.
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
    // Events run first so layout gives the scroll bar a range; scrolling back to 0 then shows that
    // LogLine itself moves it to the bottom.
    QCoreApplication::processEvents();
    box.verticalScrollBar()->setValue(0);

    EXPECT_EQ(LogLine(&box, QStringLiteral("<b>device</b>")), 0);
    EXPECT_EQ(p.clock.pumpCount(), 1);
    EXPECT_EQ(lastLine(box), "<b>device</b>");
    EXPECT_EQ(LogLineCount(&box), 51);
    ASSERT_GT(box.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
}

TEST(LogLineRed, ColoursOnlyItsOwnLine) {
    PumpingClock p;
    QTextEdit box;
    LogLine(&box, QStringLiteral("plain"));
    LogLineRed(&box, QStringLiteral("alarm"));
    LogLine(&box, QStringLiteral("after"));
    AppendLogLine(&box, QStringLiteral("appended"));
    EXPECT_EQ(box.toPlainText(), "plain\nalarm\nafter\nappended");
    EXPECT_FALSE(lineHasOwnColour(box, 0));
    EXPECT_EQ(lineColour(box, 1), QColor(255, 0, 0));
    EXPECT_FALSE(lineHasOwnColour(box, 2));
    EXPECT_FALSE(lineHasOwnColour(box, 3));
    // One pass for each LogLine and LogLineRed, none for AppendLogLine.
    EXPECT_EQ(p.clock.pumpCount(), 3);
}

TEST(LogRxBytes, DumpsUpTo4096BytesAsUpperCaseHex) {
    const struct {
        std::vector<std::uint8_t> bytes;
        int result;
        QString line; // empty: nothing logged
    } cases[] = {
        {{0x01, 0xAB, 0xFF}, 0, QStringLiteral("   Rx: 01 AB FF ")},
        {{}, 0, QStringLiteral("   Rx: ")},
        {std::vector<std::uint8_t>(4096, 0x5A), 0,
         QStringLiteral("   Rx: ") + QStringLiteral("5A ").repeated(4096)},
        {std::vector<std::uint8_t>(4097, 0x5A), 1, QString()},
    };
    for (const auto &c : cases) {
        PumpingClock p;
        QTextEdit box;
        // Each byte is two hex digits and a space after the seven-character prefix, so 4096 bytes
        // make one line of 7 + 3 × 4096 = 12295 characters; 4097 bytes return 1 and add nothing.
        EXPECT_EQ(LogRxBytes(&box, c.bytes.data(), static_cast<int>(c.bytes.size())), c.result);
        EXPECT_EQ(box.toPlainText(), c.line) << c.bytes.size();
        // No bytes still log the bare prefix, so only the refused case leaves no line.
        EXPECT_EQ(LogLineCount(&box), c.line.isEmpty() ? 0 : 1);
    }
}

TEST(LogTxBytes, LogsNothing) {
    QTextEdit box;
    const std::uint8_t frame[] = {1, 2, 3};
    EXPECT_EQ(LogTxBytes(&box, frame, 3), 0);
    EXPECT_EQ(LogLineCount(&box), 0);
}
