#pragma once
// Numbers that the bootloader, the ID probe and the image's meta block store lowest byte first.
#include <cstdint>

namespace hvn {

// The value of the n bytes (1 to 4) at p, lowest byte first.
constexpr std::uint32_t LittleEndian(const std::uint8_t *p, int n = 4) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace hvn
