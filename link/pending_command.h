#pragma once
#include <cstdint>

namespace hvn {

// The one queued user write; Command 0 means the slot is empty.
struct PendingCommandRecord {
    std::int32_t Address = 0; // register or coil number, from 1
    std::int16_t Value = 0;
    std::int16_t Value2 = 0; // second register of a pair
    std::int32_t Command = 0;
    // A write composed from a device's cached word is bound to the device selected at the press: the
    // runner sends it to that device only (-1: whichever device is selected at send time).
    int ForId = -1;

    void clear() { *this = PendingCommandRecord(); }
};

} // namespace hvn
