/*
 * Puts the real clock and a test clock behind one Clock interface reached through appClock(),
 * which falls back to the system clock while no other is installed. The system clock reads a
 * monotonic timer started on its first use. The virtual clock moves only in sleepMs or passUs,
 * running callbacks from at() in time order as each one's millisecond is reached.
 */
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace hvn {

namespace {
QElapsedTimer &monotonic() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

SystemClock &systemClock() {
    static SystemClock c;
    return c;
}

Clock *Current = nullptr;
} // namespace

qint64 SystemClock::nowMs() {
    return nowUs() / 1000;
}

qint64 SystemClock::nowUs() {
    return monotonic().nsecsElapsed() / 1000;
}

void SystemClock::sleepMs(int ms) {
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void SystemClock::processEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::time_t SystemClock::wallTime() {
    return std::time(nullptr);
}

void VirtualClock::sleepMs(int ms) {
    if (ms > 0)
        passUs(ms * 1000LL);
}

void VirtualClock::passUs(qint64 us) {
    if (us <= 0)
        return;
    const qint64 end = NowUs + us;
    // Example: at 500 us, passUs(2600) runs a 1 ms callback at 1000 us and a 3 ms one at 3000 us,
    // then stops at 3100 us.
    while (!Due.empty() && Due.begin()->first * 1000 <= end) {
        NowUs = std::max(NowUs, Due.begin()->first * 1000);
        runDue();
    }
    NowUs = end;
}

void VirtualClock::processEvents() {
    ++Pumps;
    runDue();
    if (PumpHook)
        PumpHook();
}

void VirtualClock::at(qint64 ms, std::function<void()> fn) {
    Due.emplace(ms, std::move(fn));
}

void VirtualClock::runDue() {
    while (!Due.empty() && Due.begin()->first <= nowMs()) {
        auto fn = std::move(Due.begin()->second);
        Due.erase(Due.begin());
        fn();
    }
}

Clock &appClock() {
    return Current ? *Current : systemClock();
}

void setAppClock(Clock *c) {
    Current = c;
}

} // namespace hvn
