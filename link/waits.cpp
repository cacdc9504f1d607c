/*
 * Blocking waits on the application clock, either without handling window events or handling them
 * every 10 ms.
 */
#include "link/waits.h"

#include "platform/clock.h"

#include <algorithm>

namespace hvn {

namespace {
constexpr int PumpEveryMs = 10;
} // namespace

int WaitTenMs() {
    Clock &c = appClock();
    const qint64 start = c.nowMs();
    // Measured on the clock rather than counted in sleeps, so short or long sleeps still total at
    // least 10 ms.
    while (c.nowMs() - start < 10)
        c.sleepMs(2);
    return 1;
}

int WaitPumping(int ms) {
    for (int step = 0; step < ms / 10; ++step) {
        WaitTenMs();
        appClock().processEvents();
    }
    return 0;
}

int WaitUntil(qint64 deadlineMs) {
    Clock &c = appClock();
    for (qint64 now = c.nowMs(); now < deadlineMs; now = c.nowMs()) {
        c.sleepMs(static_cast<int>(std::min<qint64>(deadlineMs - now, PumpEveryMs)));
        c.processEvents();
    }
    return 0;
}

} // namespace hvn
