/*
 * Checks two things about the virtual clock. Its sleep runs only the callbacks due within it, in
 * time order, and leaves the time at the sleep's end. A scoped clock swaps the app clock and
 * restores the previous one.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace hvn;

TEST(VirtualClock, SleepRunsCallbacksDueWithinItInOrder) {
    VirtualClock c;
    std::vector<qint64> seen;
    c.at(50, [&] { seen.push_back(c.nowMs()); });
    c.at(20, [&] { seen.push_back(c.nowMs()); });
    c.at(500, [&] { seen.push_back(c.nowMs()); });
    c.sleepMs(100);
    EXPECT_EQ(seen, (std::vector<qint64>{20, 50}));
    EXPECT_EQ(c.nowMs(), 100);
}

TEST(VirtualClock, ScopedClockRestoresPrevious) {
    Clock *before = &appClock();
    {
        VirtualClock c;
        ScopedClock use(c);
        EXPECT_EQ(&appClock(), &c);
    }
    EXPECT_EQ(&appClock(), before);
}
