#pragma once
// Frames built by hand for the simulator's tests; the CRC comes from the program's CRC routines, which are
// proven against the published check values.
#include "link/crc16.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes withCrc(Bytes f) {
    const std::uint16_t crc = hvn::Crc16Modbus(f.data(), static_cast<int>(f.size()));
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// A Modbus request for register or coil number reg (from 1).
inline Bytes request(int id, int function, int reg, int value) {
    const int address = (reg - 1) & 0xFFFF;
    return withCrc({static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(function),
                    static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF),
                    static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
}

inline std::string hex(const Bytes &b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t x : b) {
        if (!s.empty()) {
            s += ' ';
        }
        s += digits[x >> 4];
        s += digits[x & 0x0F];
    }
    return s;
}

} // namespace simtest
