#include "link/waits.h"

#include "platform/clock.h"

namespace hvn {

int WaitTenMs() {
    Clock &c = appClock();
    const qint64 start = c.nowMs();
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

} // namespace hvn
