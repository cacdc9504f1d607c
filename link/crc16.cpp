/*
 * Computes 16-bit CRCs on the reflected polynomial 0xA001. The three Modbus functions share one
 * table-driven loop that keeps the register as separate low and high bytes, and differ only in the
 * bytes it starts from. The ARC function works bit by bit from zero over an inclusive pointer
 * range. The tables are built once, on first use.
 */
#include "link/crc16.h"

#include <array>

namespace hvn {

namespace {
struct CrcTables {
    std::array<std::uint8_t, 256> Low{};
    std::array<std::uint8_t, 256> High{};
    // Each entry is the register after byte i is shifted through eight rounds, split so the loop
    // can update the low and high bytes separately.
    CrcTables() {
        for (int i = 0; i < 256; ++i) {
            std::uint16_t crc = static_cast<std::uint16_t>(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                : static_cast<std::uint16_t>(crc >> 1);
            Low[i] = static_cast<std::uint8_t>(crc & 0xFF);
            High[i] = static_cast<std::uint8_t>(crc >> 8);
        }
    }
};

const CrcTables &tables() {
    static const CrcTables t;
    return t;
}

std::uint16_t run(const std::uint8_t *bytes, long length, std::uint8_t low, std::uint8_t high) {
    const CrcTables &t = tables();
    for (long n = 0; n < length; ++n) {
        // The new byte meets the low register byte. A zero or negative length returns the starting
        // bytes unchanged, so Crc16Modbus over nothing gives 0xFFFF.
        const std::uint8_t i = static_cast<std::uint8_t>(bytes[n] ^ low);
        low = static_cast<std::uint8_t>(high ^ t.Low[i]);
        high = t.High[i];
    }
    return static_cast<std::uint16_t>((high << 8) | low);
}
} // namespace

std::uint16_t Crc16Modbus(const std::uint8_t *bytes, int length) {
    return run(bytes, length, 0xFF, 0xFF);
}

std::uint16_t Crc16ModbusContinue(const std::uint8_t *bytes, int length, std::uint8_t low,
                                  std::uint8_t high) {
    return run(bytes, length, low, high);
}

std::uint16_t Crc16ModbusFromSeed(const std::uint8_t *bytes, std::uint16_t count, std::uint16_t seed) {
    // The register starts as (low byte of seed) x 256 + (high byte of seed).
    return run(bytes, count, static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed & 0xFF));
}

std::uint16_t Crc16Arc(const std::uint8_t *first, const std::uint8_t *last) {
    std::uint16_t crc = 0;
    // When first is past last, no byte is processed and the result is 0.
    for (const std::uint8_t *p = first; p <= last; ++p) {
        crc ^= *p;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace hvn
