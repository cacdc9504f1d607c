#pragma once
// Every wait of the program goes through one clock, so tests can run long time-outs on virtual time.
#include <QtGlobal>
#include <ctime>
#include <functional>
#include <map>

namespace hvn {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual qint64 nowMs() = 0;
    // The same time line in microseconds; nowMs() is this divided by 1000, rounded down. A wait that must
    // never end early takes its start from here: a start read in whole milliseconds may be up to 1 ms late.
    virtual qint64 nowUs() = 0;
    // Blocks for ms milliseconds without handling window events.
    virtual void sleepMs(int ms) = 0;
    // Lets the window handle its pending events.
    virtual void processEvents() = 0;
    // Local wall-clock time, seconds since 1970.
    virtual std::time_t wallTime() = 0;
};

class SystemClock : public Clock {
public:
    qint64 nowMs() override;
    qint64 nowUs() override;
    void sleepMs(int ms) override;
    void processEvents() override;
    std::time_t wallTime() override;
};

// Time moves only when something sleeps. Callbacks scheduled at a time run when a sleep passes it;
// processEvents runs the pump hook (a stand-in for window events during a wait).
class VirtualClock : public Clock {
public:
    qint64 nowMs() override { return NowUs / 1000; }
    qint64 nowUs() override { return NowUs; }
    void sleepMs(int ms) override;
    void processEvents() override;
    std::time_t wallTime() override { return Wall + static_cast<std::time_t>(nowMs() / 1000); }

    // Time passes by part of a millisecond, as work that takes time does; callbacks due run.
    void passUs(qint64 us);
    void at(qint64 ms, std::function<void()> fn);
    void setWallTime(std::time_t t) { Wall = t - static_cast<std::time_t>(nowMs() / 1000); }
    void setPumpHook(std::function<void()> fn) { PumpHook = std::move(fn); }
    int pumpCount() const { return Pumps; }

private:
    void runDue();
    qint64 NowUs = 0;
    std::time_t Wall = 1700000000;
    int Pumps = 0;
    std::function<void()> PumpHook;
    std::multimap<qint64, std::function<void()>> Due;
};

// The clock in use; the system clock unless a test installed another.
Clock &appClock();
void setAppClock(Clock *c);

// Installs a clock for the life of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock &c) : Previous(&appClock()) { setAppClock(&c); }
    ~ScopedClock() { setAppClock(Previous); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    Clock *Previous;
};

} // namespace hvn
