#pragma once
// The quarter-hour energy log behind the day selector 808: 32 days of 96 values, day 0 being today.
#include "sim/sim_device.h"

#include <cstdint>

namespace hvn::sim {

constexpr int QuarterLogSelector = 808;
constexpr int QuarterLogDays = 32;
constexpr int QuarterLogValues = 96;

// The value a device keeps for quarter q of day d (0 = today): distinct per device, day and quarter.
std::uint16_t quarterLogValue(int slaveId, int day, int quarter);

// Fills days 0 to 31 of selector 808 of the device with quarterLogValue.
void addQuarterLog(SimDevice &device);

} // namespace hvn::sim
