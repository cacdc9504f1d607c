/*
 * Checks that LittleEndian builds an unsigned value lowest byte first, from four bytes by default
 * or the count given.
 */
#include "link/byte_order.h"

#include <gtest/gtest.h>

using namespace hvn;

TEST(LittleEndian, LowestByteFirst) {
    const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LittleEndian(bytes), 0x12345678u);
    EXPECT_EQ(LittleEndian(bytes, 2), 0x5678u);
    EXPECT_EQ(LittleEndian(bytes, 1), 0x78u);
    EXPECT_EQ(LittleEndian(bytes + 4), 0xFFFFFFFFu) << "the top bit set stays unsigned";
}
