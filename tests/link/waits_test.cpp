#include "link/waits.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace hvn;

TEST(WaitPumping, RunsOneTenMillisecondStepPerTenMillisecondsAndPumpsAfterEach) {
    const struct {
        int ms;
        int pumps;
        qint64 minElapsed;
        qint64 maxElapsed;
    } cases[] = {{9, 0, 0, 0}, {0, 0, 0, 0}, {-20, 0, 0, 0}, {10, 1, 10, 12}, {25, 2, 20, 24}};
    for (const auto &c : cases) {
        VirtualClock clock;
        ScopedClock use(clock);
        EXPECT_EQ(WaitPumping(c.ms), 0);
        EXPECT_EQ(clock.pumpCount(), c.pumps) << c.ms;
        EXPECT_GE(clock.nowMs(), c.minElapsed) << c.ms;
        EXPECT_LE(clock.nowMs(), c.maxElapsed) << c.ms;
    }
}

TEST(WaitTenMs, WaitsTenMillisecondsAcrossASecondBoundaryWithoutPumping) {
    VirtualClock clock;
    ScopedClock use(clock);
    clock.sleepMs(995);
    EXPECT_EQ(WaitTenMs(), 1);
    EXPECT_GE(clock.nowMs(), 1005);
    EXPECT_EQ(clock.pumpCount(), 0);
}
