#pragma once
// Holding registers that take command words instead of storing them.
#include "sim/sim_device.h"

namespace hvn::sim {

// 25411: its lock bits are cleared by their release words (1: bit 0, grid unlock; 0x8008: bit 3; 0x8010:
// bit 4); any other word is answered and leaves the register as it was. Read as mapped (0 when unmapped).
void addLockCommandRegister(SimDevice &d);

} // namespace hvn::sim
