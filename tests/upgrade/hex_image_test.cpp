/*
 * Checks how a loaded hex image is walked row by row: reading one row into a block together with
 * the address of the next programmed row, finding the row that holds an address, and the texts and
 * headers the grid model shows. Every test builds the same four-row image from fourRows, varying
 * only its base address.
 */
#include "upgrade/hex_image.h"
#include "upgrade/upgrade_tool.h"

#include <gtest/gtest.h>

using namespace hvn;

namespace {

// Four rows of four bytes; rows 2 and 4 are left out of mode 0x20.
HexImage fourRows(std::uint32_t base) {
    HexImage image;
    image.Width = 4;
    for (int i = 0; i < 16; ++i)
        image.Bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
    image.Addresses = {base, base + 4, base + 8, base + 12};
    image.Numbered = {1, 0, 1, 0};
    return image;
}

TEST(ReadGridBlock, NextAddressSkipsUnnumberedRowsAndEndsAtTheStopAddressMadeEven) {
    const HexImage image = fourRows(0x100);
    GridBlock block;
    // Rows count from 1: row 1 is at 0x100, and the next numbered row is row 3 at 0x108, since row
    // 2 is left out.
    ASSERT_EQ(ReadGridBlock(1, block, image, 4, 0x201), 0);
    EXPECT_EQ(block.Address, 0x100u);
    EXPECT_EQ(block.NextAddress, 0x108u);
    const struct {
        std::uint32_t Stop;
        std::uint32_t Next;
    } ends[] = {{0x201, 0x202}, {0x200, 0x200}, {0x80000001u, 0x80000001u}, {0xF0000000u, 0xF0000000u}};
    for (const auto &e : ends) {
        // Row 3 is the last numbered row, so its next address comes from the stop address: 0x201
        // becomes 0x202, while 0x200, 0x80000001 and 0xF0000000 come back as given.
        ASSERT_EQ(ReadGridBlock(3, block, image, 6, e.Stop), 0);
        EXPECT_EQ(block.NextAddress, e.Next) << e.Stop;
    }
    // A 6-byte request on a 4-byte row gets the row's four bytes and zeros after them.
    EXPECT_EQ(std::vector<std::uint8_t>(block.Data.begin(), block.Data.begin() + 7),
              (std::vector<std::uint8_t>{0xA8, 0xA9, 0xAA, 0xAB, 0, 0, 0}));
    EXPECT_EQ(ReadGridBlock(5, block, image, 4, 0x200), 1);
    EXPECT_EQ(ReadGridBlock(0, block, image, 4, 0x200), 1);
}

TEST(FindGridRow, AddressesCompareUnsigned) {
    const HexImage image = fourRows(0x80000000u);
    const struct {
        std::uint32_t Address;
        int Row;
    } cases[] = {{0x80000000u, 1}, {0x80000006u, 2}, {0x8000000Cu, 4}, {0x7FFFFFFFu, 0}, {0x80000010u, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(FindGridRow(c.Address, image), c.Row) << c.Address;
}

TEST(HexGridModel, ShowsTheRowsAsTheGridTexts) {
    HexGridModel grid;
    grid.setImage(fourRows(0x0800FFFC));
    // Six columns: row number, address and four bytes. Row index 1 is the unnumbered row 2, so its
    // number cell is empty; its address is 0x0800FFFC + 4 = 0x08010000 and its last byte 0xA7.
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.data(grid.index(0, 0)).toString(), "1");
    EXPECT_EQ(grid.data(grid.index(1, 0)).toString(), "");
    EXPECT_EQ(grid.data(grid.index(1, 1)).toString(), "08010000");
    EXPECT_EQ(grid.data(grid.index(1, 5)).toString(), "A7");
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), "Address");
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), "1");
    EXPECT_EQ(grid.headerData(257, Qt::Horizontal).toString(), "256");
    EXPECT_EQ(grid.headerData(258, Qt::Horizontal).toString(), "");

    upgradeTool::ResetUpgradePage(grid);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(grid.columnCount(), 6);
}

} // namespace
