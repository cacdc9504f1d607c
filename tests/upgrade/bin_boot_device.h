#pragma once
// The device the BIN runs program: ID 1, its application and a BIN bootloader both at 19200 baud.
#include "sim/boot_settings.h"
#include "sim/sim_device.h"

#include <cstdint>

namespace hvn::test {

inline sim::SimDevice BinBootDevice(std::uint32_t productId) {
    sim::SimDevice d(1, 2, productId);
    sim::BootSettings b;
    b.Version = 3;
    b.BaudCode = 2;
    b.Bin = true;
    d.Boot = b;
    return d;
}

} // namespace hvn::test
