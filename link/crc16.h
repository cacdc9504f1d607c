#pragma once
#include <cstdint>

namespace hvn {

// CRC-16/MODBUS (reflected 0xA001, init 0xFFFF); frames carry the low byte first.
std::uint16_t Crc16Modbus(const std::uint8_t *bytes, int length);
// The same, continued from an earlier CRC given as its low and high byte.
std::uint16_t Crc16ModbusContinue(const std::uint8_t *bytes, int length, std::uint8_t low, std::uint8_t high);
// The same, with the register started from seed with its two bytes exchanged.
std::uint16_t Crc16ModbusFromSeed(const std::uint8_t *bytes, std::uint16_t count, std::uint16_t seed);
// CRC-16/ARC (reflected 0xA001, init 0) over first..last, both included.
std::uint16_t Crc16Arc(const std::uint8_t *first, const std::uint8_t *last);

} // namespace hvn
