/*
 * Checks the waiting helpers on a virtual clock that counts window-event pumps. WaitPumping waits
 * in whole 10 ms steps and pumps after each. WaitTenMs waits 10 ms without pumping. WaitUntil
 * waits to an absolute deadline, pumping at least every 10 ms and once at the deadline.
 */
#include "link/waits.h"
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <vector>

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

// Each step of a paced loop does some work (a transaction, 37 ms here) and handling window events costs a
// millisecond, yet a 141 ms pace kept with deadlines ends every step within 1 ms of its mark.
TEST(WaitUntil, HoldsA141MsPaceWithin1MsOver64Steps) {
    VirtualClock clock;
    ScopedClock use(clock);
    clock.setPumpHook([&clock] { clock.sleepMs(1); });
    clock.sleepMs(5);
    const qint64 start = clock.nowMs();
    for (int step = 1; step <= 64; ++step) {
        clock.sleepMs(37);
        // Each deadline is computed from the fixed start, so the 37 ms of work and 1 ms pumps in
        // one step never push later steps back.
        EXPECT_EQ(WaitUntil(start + step * 141), 0);
        EXPECT_GE(clock.nowMs(), start + step * 141) << step;
        EXPECT_LE(clock.nowMs(), start + step * 141 + 1) << step;
    }
}

TEST(WaitUntil, HandlesEventsAtLeastEvery10MsAndNotAtAllForAPassedDeadline) {
    VirtualClock clock;
    ScopedClock use(clock);
    std::vector<qint64> pumpedAt;
    clock.setPumpHook([&] { pumpedAt.push_back(clock.nowMs()); });
    WaitUntil(95);
    EXPECT_EQ(pumpedAt, (std::vector<qint64>{10, 20, 30, 40, 50, 60, 70, 80, 90, 95}));
    WaitUntil(60);
    EXPECT_EQ(clock.nowMs(), 95);
    EXPECT_EQ(pumpedAt.size(), 10u);
}
