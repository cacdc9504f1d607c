/*
 * Turns holding register 25411 into a command register whose write hook clears lock bits instead
 * of storing the word written.
 */
#include "sim/command_registers.h"

namespace hvn::sim {

namespace {

constexpr std::uint16_t LockRegister = 25411;

} // namespace

void addLockCommandRegister(SimDevice &d) {
    // emplace keeps any value already mapped there.
    d.Holding.emplace(LockRegister, 0);
    d.BitCommands.erase(LockRegister);
    d.WriteHooks[LockRegister] = [](SimDevice &dev, std::uint16_t word) -> std::uint8_t {
        std::uint16_t clears = 0;
        if (word == 1)
            clears = 0x0001;
        else if (word == 0x8008)
            clears = 0x0008;
        else if (word == 0x8010)
            clears = 0x0010;
        // Example: 0x0019 with word 0x8008 leaves 0x0011.
        dev.Holding[LockRegister] = static_cast<std::uint16_t>(dev.Holding[LockRegister] & ~clears);
        return 0;
    };
}

} // namespace hvn::sim
