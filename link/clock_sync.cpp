// Setting the device's clock to the PC's local time.
#include "link/function_codes.h"
#include "link/modbus.h"
#include "platform/clock.h"

#include <ctime>

namespace hvn {

namespace {

// Holding registers for the high and low 16 bits of the clock value.
constexpr std::uint16_t ClockHighRegister = 784;
constexpr std::uint16_t ClockLowRegister = 785;
constexpr int ClockRepeatPauseMs = 500;

// The PC's local wall-clock time, daylight saving included, as seconds since 1970.
std::int64_t localWallSeconds() {
    const std::time_t now = appClock().wallTime();
    std::tm local{};
    localtime_r(&now, &local);
    // The broken-down local time read back by timegm as if it were UTC gives seconds that count
    // local time: at UTC+2 the result is 7200 more than the system time.
    return static_cast<std::int64_t>(timegm(&local));
}

} // namespace

int Modbus::SyncDeviceClock() {
    const auto t = static_cast<std::uint32_t>(localWallSeconds());
    const auto high = static_cast<std::uint16_t>(t >> 16);
    const auto low = static_cast<std::uint16_t>(t & 0xFFFF);
    bool lowEchoed = false;
    bool highEchoed = false;
    // Both registers are written in two rounds; an echo seen in either round counts for that
    // register, and a transport failure in any write ends the sync at once.
    for (int round = 0; round < 2; ++round) {
        if (round > 0)
            BlockWait(ClockRepeatPauseMs);
        if (Request(ClockLowRegister, low, WriteRegisterFn) != 0)
            return ClockSyncTransportFailure;
        lowEchoed = lowEchoed || WriteEchoed();
        if (Request(ClockHighRegister, high, WriteRegisterFn) != 0)
            return ClockSyncTransportFailure;
        highEchoed = highEchoed || WriteEchoed();
    }
    return lowEchoed && highEchoed ? ClockSyncDone : ClockSyncNotEchoed;
}

} // namespace hvn
