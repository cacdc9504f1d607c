/*
 * Tests the line-logging helpers over a VectorLineSink: each logged line lets window events run
 * once on the clock, received bytes are dumped as one hex line, and transmitted bytes produce
 * nothing.
 */
#include "link/line_sink.h"
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace hvn;

TEST(LogLine, AddsTheLineAndLetsWindowEventsRunOnce) {
    VirtualClock clock;
    ScopedClock use(clock);
    VectorLineSink sink;
    EXPECT_EQ(LogLine(sink, QStringLiteral("plain")), 0);
    EXPECT_EQ(LogLineRed(sink, QStringLiteral("alarm")), 0);
    EXPECT_EQ(sink.Lines, (std::vector<QString>{"plain", "alarm"}));
    // Red lines are recorded by their index in the same list, so the second line is index 1.
    EXPECT_EQ(sink.RedLines, std::vector<int>{1});
    EXPECT_EQ(clock.pumpCount(), 2);
}

TEST(LogRxBytes, DumpsUpTo4096BytesAsUpperCaseHex) {
    const struct {
        std::vector<std::uint8_t> bytes;
        int result;
        std::vector<QString> lines;
    } cases[] = {
        {{0x01, 0xAB, 0xFF}, 0, {"   Rx: 01 AB FF "}},
        {{}, 0, {"   Rx: "}},
        {std::vector<std::uint8_t>(4096, 0x5A), 0, {"   Rx: " + QStringLiteral("5A ").repeated(4096)}},
        {std::vector<std::uint8_t>(4097, 0x5A), 1, {}},
    };
    for (const auto &c : cases) {
        VirtualClock clock;
        ScopedClock use(clock);
        VectorLineSink sink;
        // Each byte becomes two upper-case hex digits and a space after the fixed prefix. Over
        // 4096 bytes gives 1, with no line and no pump.
        EXPECT_EQ(LogRxBytes(sink, c.bytes.data(), static_cast<int>(c.bytes.size())), c.result);
        EXPECT_EQ(sink.Lines, c.lines) << c.bytes.size();
        EXPECT_EQ(clock.pumpCount(), c.result == 0 ? 1 : 0) << c.bytes.size();
    }
}

TEST(LogTxBytes, LogsNothing) {
    VectorLineSink sink;
    const std::uint8_t frame[] = {1, 2, 3};
    EXPECT_EQ(LogTxBytes(sink, frame, 3), 0);
    EXPECT_TRUE(sink.Lines.empty());
}
