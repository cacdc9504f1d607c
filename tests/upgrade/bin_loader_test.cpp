/*
 * Loads BIN files written to a temporary folder through upgradeTool::LoadImageFile and checks what
 * the load produces. It checks the rows filled into the hex grid, the lengths and CRC kept in the
 * tool's meta record, and the lines sent to the upgrade, message and info callbacks. Each file is
 * a byte pattern with a BIN-form meta block copied in at a chosen offset. The tests cover a
 * two-row load, how the per-row CRC chains, and refusals that must leave no image behind.
 */
#include "tests/upgrade/image_files.h"
#include "upgrade/upgrade_tool.h"

#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::test;

namespace {

QByteArray bytesOf(const Bytes &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

// size bytes of pattern with the BIN-form meta block at offset at.
QByteArray binFile(int size, int at) {
    Bytes b = Pattern(size, 5);
    // true selects the BIN form of the meta block; the block overwrites the pattern in place, so
    // the file keeps its size.
    const Bytes meta = MetaBlockBytes(MetaFields(), true);
    std::copy(meta.begin(), meta.end(), b.begin() + at);
    return bytesOf(b);
}

// One load's outcome: its return code, the tool and grid it filled, and the lines each callback
// received.
struct Loaded {
    int Result = 0;
    upgradeTool Tool;
    HexGridModel Grid;
    QStringList Upgrade, Message, Info;
};

std::unique_ptr<Loaded> load(const QByteArray &file) {
    auto l = std::make_unique<Loaded>();
    const QString path = TempDir() + QStringLiteral("/image.bin");
    WriteFile(path, file);
    // Set beforehand so a test can see whether a load touches Length10: a good BIN load keeps 77,
    // a refused one leaves 0.
    l->Tool.Meta.Length10 = 77;
    // The second callback is left empty; the tests compare only the upgrade, message and info
    // lines.
    l->Result = l->Tool.LoadImageFile(path, l->Grid,
                                      {[&](const QString &s) { l->Upgrade << s; },
                                       {},
                                       [&](const QString &s) { l->Message << s; },
                                       [&](const QString &s) { l->Info << s; }});
    return l;
}

TEST(LoadBinFile, RowsOf512BytesFrom0x80000000AndTheMetaBlockAcrossTwoRows) {
    // 1024 bytes make two 512-byte rows, and the meta block at 490 runs past byte 512, so it spans
    // both rows and must still be found.
    const QByteArray file = binFile(1024, 490);
    const auto l = load(file);
    ASSERT_EQ(l->Result, 0) << l->Message.join('|').toStdString();
    const HexImage &image = l->Grid.image();
    EXPECT_EQ(l->Grid.columnCount(), 514);
    ASSERT_EQ(image.rowCount(), 2);
    // Row addresses start at 0x80000000 and step by 0x200, one per 512-byte row, while the start
    // address read from the meta block is 0x08000000.
    EXPECT_EQ(image.Addresses, (std::vector<std::uint32_t>{0x80000000u, 0x80000200u}));
    EXPECT_EQ(l->Grid.cellText(2, 0), "2");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(image.Bytes.data()), 1024), file);
    EXPECT_EQ(l->Tool.Meta.StartAddress, "0x08000000");
    EXPECT_EQ(l->Tool.Meta.Length20, 1024);
    EXPECT_EQ(l->Tool.Meta.Length10, 77) << "mode 0x10 is not BIN's";
    EXPECT_NE(l->Tool.Meta.Crc20, SrecCatCrc16Modbus(file))
        << "each row continues from the previous CRC's exchanged bytes";
}

TEST(LoadBinFile, CrcOfOneRowIsPlainAndARowWhoseCrcHasEqualBytesChainsLikeOneStream) {
    // 512 bytes is a single row, so its CRC has no previous row to continue from and equals the
    // plain CRC.
    const QByteArray oneRow = binFile(512, 100);
    const auto one = load(oneRow);
    ASSERT_EQ(one->Result, 0);
    EXPECT_EQ(one->Tool.Meta.Crc20, SrecCatCrc16Modbus(oneRow));

    // A row ending in its own CRC has CRC 0, whose exchanged bytes are 0 as well.
    QByteArray first = binFile(510, 100);
    // Appending a row's CRC low byte first makes the CRC over those 512 bytes 0. Exchanging its
    // bytes then changes nothing, so the two-row chain equals one CRC over all 1024 bytes.
    const int crc = SrecCatCrc16Modbus(first);
    first += static_cast<char>(crc & 0xFF);
    first += static_cast<char>(crc >> 8);
    const QByteArray two = first + bytesOf(Pattern(512, 9));
    const auto l = load(two);
    ASSERT_EQ(l->Result, 0);
    EXPECT_EQ(l->Tool.Meta.Crc20, SrecCatCrc16Modbus(two));
    const auto hex4 = QString::number(l->Tool.Meta.Crc20, 16).toUpper().rightJustified(4, '0');
    EXPECT_TRUE(l->Upgrade.isEmpty()) << "no refusal";
    // The info lines give the length in decimal and the CRC as four upper-case hex digits, each
    // tagged with mode 0x20.
    EXPECT_EQ(l->Info, QStringList({"Hex Length: 1024(0x20)", "Hex SUM CRC: 0x" + hex4 + "(0x20)"}));
}

TEST(LoadBinFile, BadFilesAreRefusedAndLeaveNoImage) {
    // Only a size that is not a whole number of 512-byte rows (1000 here) goes to the upgrade
    // callback; the other refusals report through messages, and 16 MiB plus one row exceeds the
    // read limit.
    const struct {
        const char *Name;
        QByteArray File;
        QStringList Upgrade;
        QStringList Message;
    } cases[] = {
        {"not whole rows", binFile(1000, 100), {"BIN Size Error: 1000 bytes"}, {"Error - Load BIN File"}},
        {"empty", QByteArray(), {}, {"No Meta Block", "Error - Load BIN File"}},
        {"no meta block", bytesOf(Pattern(1024, 1)), {}, {"No Meta Block", "Error - Load BIN File"}},
        {"HEX-form meta block",
         bytesOf(MetaBlockBytes(MetaFields(), false)) + QByteArray(471, '\0'),
         {},
         {"No Meta Block", "Error - Load BIN File"}},
        {"over 16 MiB",
         binFile(16 * 1024 * 1024 + 512, 100),
         {},
         {"Unable to read " + TempDir() + "/image.bin: larger than its limit of 16 MiB",
          "Error - Load BIN File"}},
    };
    // Every refusal returns 1 and leaves the grid and both meta lengths empty, including the
    // Length10 that load set to 77.
    for (const auto &c : cases) {
        const auto l = load(c.File);
        EXPECT_EQ(l->Result, 1) << c.Name;
        EXPECT_EQ(l->Upgrade, c.Upgrade) << c.Name;
        EXPECT_EQ(l->Message, c.Message) << c.Name;
        EXPECT_EQ(l->Grid.rowCount(), 0) << c.Name;
        EXPECT_EQ(l->Tool.Meta.Length20, 0) << c.Name;
        EXPECT_EQ(l->Tool.Meta.Length10, 0) << c.Name;
    }
}

} // namespace
