/*
 * Checks the CRC-16 helpers: the Modbus form over a pointer and a length, the ARC form over an
 * inclusive first-to-last pointer pair, and two ways of resuming a Modbus CRC from an earlier
 * partial result.
 */
#include "link/crc16.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace hvn;

namespace {
const std::uint8_t *text(const char *s) {
    return reinterpret_cast<const std::uint8_t *>(s);
}
} // namespace

TEST(Crc16, PublishedCheckValues) {
    EXPECT_EQ(Crc16Modbus(text("123456789"), 9), 0x4B37);
    const std::uint8_t *s = text("123456789");
    // s + 8 is the last byte, not one past it, so all nine digits are covered.
    EXPECT_EQ(Crc16Arc(s, s + 8), 0xBB3D);
}

TEST(Crc16, EmptyInputGivesInitialValue) {
    EXPECT_EQ(Crc16Modbus(text(""), 0), 0xFFFF);
}

TEST(Crc16, ArcOverOneByteWhenFirstEqualsLast) {
    const std::uint8_t one = 0x01;
    // CRC-16/ARC of the single byte 0x01 (reflected 0xA001 from 0): 0xC0C1.
    EXPECT_EQ(Crc16Arc(&one, &one), 0xC0C1);
}

TEST(Crc16, ContinueFromBytesOfEarlierCrcEqualsWholeBuffer) {
    const std::uint8_t *s = text("123456789");
    const std::uint16_t first = Crc16Modbus(s, 4);
    const auto low = static_cast<std::uint8_t>(first & 0xFF);
    const auto high = static_cast<std::uint8_t>(first >> 8);
    // The earlier CRC goes in as its low byte and then its high byte, and 0xFF, 0xFF is the same
    // as starting fresh.
    EXPECT_EQ(Crc16ModbusContinue(s + 4, 5, low, high), 0x4B37);
    EXPECT_EQ(Crc16ModbusContinue(s, 9, 0xFF, 0xFF), 0x4B37);
}

TEST(Crc16, FromSeedContinuesOnlyWithSwappedCrc) {
    const std::uint8_t *s = text("123456789");
    const std::uint16_t first = Crc16Modbus(s, 4);
    // The seed form needs the earlier CRC with its two bytes swapped.
    const auto swapped = static_cast<std::uint16_t>((first << 8) | (first >> 8));
    EXPECT_EQ(Crc16ModbusFromSeed(s + 4, 5, swapped), 0x4B37);
    EXPECT_NE(Crc16ModbusFromSeed(s + 4, 5, first), 0x4B37);
    EXPECT_EQ(Crc16ModbusFromSeed(s, 9, 0xFFFF), 0x4B37);
}
