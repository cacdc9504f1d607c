/*
 * Writes Intel HEX files with HexWriter into a temporary folder, loads them through upgradeTool
 * into a HexGridModel, and checks the rows, the two lengths and CRCs, and the log lines. Expected
 * rows come from the generated data and, for byte-addressed files, from SrecCatImage and
 * IntelHexImage reading the same file, which must first agree with it. Refusals are checked for
 * their exact messages and for leaving an empty grid and zero lengths after a good file was loaded
 * into the same grid. Logs gathers the four log sinks into lists.
 */
#include "tests/upgrade/image_files.h"
#include "upgrade/upgrade_tool.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::test;

namespace {

struct Logs {
    QStringList Upgrade, Event, Message, Info;
    // The lambdas capture this, so a Logs must outlive the load that uses its sinks.
    ImageLogs sinks() {
        return {[this](const QString &l) { Upgrade << l; }, [this](const QString &l) { Event << l; },
                [this](const QString &l) { Message << l; }, [this](const QString &l) { Info << l; }};
    }
};

// One image file: two data stretches (the first ending in 700 bytes of 0xFF), a 1 KiB gap between them,
// a last record shorter than the others, the data crossing a 64 KiB boundary, and the meta block in
// 16-byte records at the stop address.
struct HexCase {
    const char *Name;
    int RecordBytes;
    int BlockSize;
    int EraseSize;
    Extended Form;
    int BytesPerAddress;
    bool Crlf;
    std::uint8_t Fill;
    int Straddle = 0; // address units of the first record that lie below the start address
};

struct GeneratedImage {
    QString Path;
    MetaFields Meta;
    Bytes Image;           // from the start address to the end of the last record, gaps filled
    std::uint32_t End = 0; // address just past the last record
};

// Byte-addressed linear example: start 0x0800FA00 and 1500 + 700 + 1024 + 1206 = 4430 bytes end at
// 0x08010B4E, past the 64 KiB boundary at 0x08010000; the meta block goes at start + 0x8000.
GeneratedImage generate(const HexCase &c) {
    GeneratedImage g;
    const std::uint32_t start = (c.Form == Extended::Linear04 ? 0x0800FA00u : 0x0001FA00u) + c.Straddle;
    g.Meta.StartAddress = start;
    g.Meta.StopAddress = start + 0x8000;
    g.Meta.BlockSize = static_cast<std::uint8_t>(c.BlockSize);
    g.Meta.EraseSize = static_cast<std::uint8_t>(c.EraseSize);
    g.Meta.FillValue = c.Fill;

    Bytes first = Pattern(1500, 7);
    first.insert(first.end(), 700, 0xFF);
    const Bytes second = Pattern(1206, 11);
    const int gap = 1024;
    // Bytes to address units: with two bytes per address, the 2200-byte first stretch plus the
    // 1024-byte gap is 1612 units.
    const auto units = [&](std::size_t bytes) {
        return static_cast<std::uint32_t>(bytes / c.BytesPerAddress);
    };
    const std::uint32_t firstAt = start - static_cast<std::uint32_t>(c.Straddle);
    HexWriter w(c.Form, c.Crlf);
    w.data(firstAt, first, c.RecordBytes, c.BytesPerAddress);
    w.data(firstAt + units(first.size() + gap), second, c.RecordBytes, c.BytesPerAddress);
    w.data(g.Meta.StopAddress, MetaBlockBytes(g.Meta, false), 16, c.BytesPerAddress);
    // The first record began Straddle units below the start, so Straddle * BytesPerAddress bytes
    // are dropped from the expected image.
    first.erase(first.begin(), first.begin() + c.Straddle * c.BytesPerAddress);
    g.Image = first;
    // The gap is expected as the fill value, not as 0xFF.
    g.Image.insert(g.Image.end(), gap, c.Fill);
    g.Image.insert(g.Image.end(), second.begin(), second.end());
    g.End = start + units(g.Image.size());
    g.Path = TempDir() + QStringLiteral("/%1.hex").arg(QString::fromLatin1(c.Name));
    WriteFile(g.Path, w.finish());
    return g;
}

QByteArray asBytes(const std::vector<std::uint8_t> &v, std::size_t from = 0,
                   std::size_t n = std::string::npos) {
    // n is clamped to what remains after from, so the default takes the rest of the vector.
    n = std::min(n, v.size() - from);
    return QByteArray(reinterpret_cast<const char *>(v.data() + from), static_cast<qsizetype>(n));
}

// The rows as the peers give them: the image to the end of the last record, the last row filled up.
QByteArray expectedRows(const QByteArray &peer, int width, std::uint8_t fill) {
    // Rounds up to whole rows: 4430 bytes at width 32 make 139 rows, so 18 fill bytes are
    // appended.
    const auto rows = (peer.size() + width - 1) / width;
    return peer + QByteArray(rows * width - peer.size(), static_cast<char>(fill));
}

// Rows whose bytes, and those after them as far as the erase size (at least the row) reaches, are all
// 0xFF go out only in mode 0x10.
QByteArray numberedRows(const QByteArray &rows, int width, int eraseSize) {
    // Width 32 with erase size 0 gives a span of 128: a row is dropped only when it and the next
    // 96 bytes are all 0xFF, and near the end, where fewer than span bytes remain, every row is
    // kept.
    const int span = std::max({eraseSize, 128, width});
    QByteArray out;
    for (qsizetype at = 0; at < rows.size(); at += width) {
        const QByteArray reach = rows.mid(at, span);
        if (reach.size() < span || reach.count(static_cast<char>(0xFF)) != span)
            out += rows.mid(at, width);
    }
    return out;
}

TEST(LoadHexFile, RowsAndCrcsMatchSrecCatAndIntelHex) {
    const HexCase cases[] = {
        {"r16_bs16", 16, 16, 0, Extended::Linear04, 1, false, 0xFF},
        {"r16_bs128_crlf", 16, 128, 0, Extended::Linear04, 1, true, 0xFF},
        {"r32_bs48_e255", 32, 48, 255, Extended::Linear04, 1, false, 0xFF},
        {"r16_bs100_seg", 16, 100, 0, Extended::Segment02, 1, false, 0xFF},
        {"r16_bs250_e255_crlf", 16, 250, 255, Extended::Linear04, 1, true, 0xFF},
        {"r64_bs64_seg_fill00", 64, 64, 0, Extended::Segment02, 1, false, 0x00},
        {"r250_bs250", 250, 250, 0, Extended::Linear04, 1, false, 0xFF},
        {"r64_bs128_e255_fill00", 64, 128, 255, Extended::Linear04, 1, true, 0x00},
        {"r32_bs32_e255_words", 32, 32, 255, Extended::Linear04, 2, false, 0xFF},
        {"r16_bs64_seg_words_crlf", 16, 64, 0, Extended::Segment02, 2, true, 0xFF},
        {"r250_bs250_words", 250, 250, 0, Extended::Linear04, 2, false, 0xFF},
        {"r16_bs32_start_inside_a_record", 16, 32, 0, Extended::Linear04, 1, false, 0xFF, 8},
        {"r64_bs64_seg_start_inside_a_record", 64, 64, 0, Extended::Segment02, 1, false, 0x00, 1},
        {"r32_bs32_words_start_inside_a_record", 32, 32, 0, Extended::Linear04, 2, false, 0xFF, 4},
    };
    for (const HexCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const GeneratedImage g = generate(c);
        // Rows are at least 32 bytes, wider when the block size is.
        const int width = std::max(32, c.BlockSize);
        QByteArray peer = asBytes(g.Image);
        // The peers are run only for byte-addressed files; word-addressed cases take the generated
        // image as it is.
        if (c.BytesPerAddress == 1) {
            peer = SrecCatImage(g.Path, g.Meta.StartAddress, g.End, c.Fill);
            ASSERT_EQ(peer, asBytes(g.Image));
            ASSERT_EQ(IntelHexImage(g.Path, g.Meta.StartAddress, g.End, c.Fill), peer);
        }
        const QByteArray rows = expectedRows(peer, width, c.Fill);

        upgradeTool tool;
        HexGridModel grid;
        Logs logs;
        ASSERT_EQ(tool.LoadHexFile(g.Path, grid, logs.sinks()), 0) << logs.Upgrade.join('\n').toStdString();
        const HexImage &image = grid.image();
        ASSERT_EQ(image.Width, width);
        ASSERT_EQ(image.rowCount(), rows.size() / width);
        EXPECT_EQ(asBytes(image.Bytes), rows);
        // Each row advances the address by width over bytes per address, so 32-byte rows of words
        // step by 16.
        const std::uint32_t step = static_cast<std::uint32_t>(width / c.BytesPerAddress);
        EXPECT_EQ(image.Addresses.back(),
                  g.Meta.StartAddress + step * static_cast<std::uint32_t>(image.rowCount() - 1));

        const QByteArray numbered = numberedRows(rows, width, c.EraseSize);
        // The 700 bytes of 0xFF must leave at least one row out of the 0x20 set, or the two
        // lengths and CRCs could not be told apart.
        EXPECT_LT(numbered.size(), rows.size()) << "the 0xFF stretch leaves some rows out";
        EXPECT_EQ(tool.Meta.Length10, rows.size());
        EXPECT_EQ(tool.Meta.Length20, numbered.size());
        // Length10 and Crc10 cover every row, Length20 and Crc20 only the numbered rows, both CRCs
        // as CRC-16/MODBUS.
        EXPECT_EQ(tool.Meta.Crc10, SrecCatCrc16Modbus(rows));
        EXPECT_EQ(tool.Meta.Crc20, SrecCatCrc16Modbus(numbered));
        const auto hex4 = [](int v) { return QString::number(v, 16).toUpper().rightJustified(4, '0'); };
        EXPECT_TRUE(logs.Upgrade.isEmpty()) << "no refusal";
        EXPECT_EQ(logs.Info, QStringList({QStringLiteral("Hex Length: %1(0x10) / %2(0x20)")
                                              .arg(tool.Meta.Length10)
                                              .arg(tool.Meta.Length20),
                                          "Hex SUM CRC: 0x" + hex4(tool.Meta.Crc10) + "(0x10) / " +
                                              hex4(tool.Meta.Crc20) + "(0x20)"}));
        EXPECT_TRUE(logs.Message.isEmpty());
    }
}

// A file built line by line around a valid meta block at 0x08001000 (start 0x08000000).
QByteArray fileWith(const QList<QByteArray> &dataLines, const MetaFields &meta = MetaFields()) {
    // A type-04 record sets the upper address to 0x0800, then come the given lines and the meta
    // block at the meta's stop address.
    HexWriter w(Extended::Linear04, false);
    w.record(4, 0, {0x08, 0x00});
    for (const QByteArray &l : dataLines)
        w.line(l);
    w.data(meta.StopAddress, MetaBlockBytes(meta, false), 16);
    return w.finish();
}

QList<QByteArray> dataLines(int records, int bytes = 16, std::uint16_t offset = 0) {
    QList<QByteArray> lines;
    for (int i = 0; i < records; ++i)
        lines << HexRecordLine(0, static_cast<std::uint16_t>(offset + i * bytes),
                               Pattern(bytes, static_cast<std::uint32_t>(i)));
    return lines;
}

// 16 bytes at 0xFFFFFFF0: the one 32-byte row would end 16 bytes past the address space.
QByteArray topOfAddressSpace() {
    MetaFields top;
    top.StartAddress = 0xFFFFFFF0u;
    top.StopAddress = 0xFFFFFFFFu;
    HexWriter w(Extended::Linear04, false);
    // The meta block sits at 0x08001000 while the data goes at the very top of the address space.
    w.data(0x08001000, MetaBlockBytes(top, false), 16);
    w.data(top.StartAddress, Pattern(16, 3), 16);
    return w.finish();
}

// Each case first loads a good file, four 16-byte records making two 32-byte rows, so the refusal
// is seen emptying a filled grid and zeroing the lengths.
TEST(LoadHexFile, BadInputIsRefusedWithItsLineAndLeavesNoImage) {
    MetaFields stopAtStart;
    stopAtStart.StopAddress = stopAtStart.StartAddress;
    MetaFields wide;
    wide.BlockSize = 251;
    MetaFields farStart;
    farStart.StartAddress = 0x07000000;
    farStart.StopAddress = 0x0A000000;
    MetaFields aboveData;
    aboveData.StartAddress = 0x08000100;
    QByteArray badChecksum = HexRecordLine(0, 0x0010, Pattern(16, 1));
    // Flipping the last digit spoils the record's checksum without changing its length.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    QByteArray nonHex = HexRecordLine(0, 0x0010, Pattern(16, 1));
    // Index 12 lies in the data field, after the colon, count, address and type (9 characters).
    nonHex[12] = 'G';
    QByteArray shortCount = HexRecordLine(0, 0x0010, Pattern(16, 1));
    // Removing two digits from the data leaves the line one byte shorter than its count says.
    shortCount.remove(11, 2);

    // The record at 0x1C overlaps the one at 0x10 that runs to 0x1F; from 0x07000000 to the end of
    // the data at 0x08000040 is 16777216 + 64 = 16777280 bytes.
    const struct {
        const char *Name;
        QByteArray File;
        QStringList Upgrade;
        QStringList Message;
    } cases[] = {
        {"checksum", fileWith({dataLines(1)[0], badChecksum}), {"CheckSUM Error: 0010"}, {}},
        {"non-hex digit", fileWith({dataLines(1)[0], nonHex}), {"Record Error: line 3"}, {}},
        {"count not the line's", fileWith({shortCount}), {"Record Error: line 2"}, {}},
        {"type 04 of one byte", fileWith({HexRecordLine(4, 0, {0x08})}), {"Record Error: line 2"}, {}},
        {"duplicate address",
         fileWith(dataLines(2) + dataLines(1, 16, 0x10)),
         {"Address Error: records overlap at 0x08000010"},
         {}},
        {"step shorter than a record",
         fileWith(dataLines(2) + dataLines(1, 16, 0x1C)),
         {"Address Error: record at 0x08000010 does not fit the address step"},
         {}},
        {"stop address not above start",
         fileWith(dataLines(4), stopAtStart),
         {"Address Error: Stop Address 0x08000000 not above Start Address 0x08000000"},
         {}},
        {"no data in range",
         fileWith(dataLines(4), aboveData),
         {"Address Error: no data from Start Address 0x08000100 to Stop Address 0x08010000"},
         {}},
        {"row wider than a frame", fileWith(dataLines(4), wide), {"Program Size Error: 251"}, {}},
        {"span over 16 MiB", fileWith(dataLines(4), farStart), {"Image Size Error: 16777280 bytes"}, {}},
        {"last row past 2^32", topOfAddressSpace(), {"Image Size Error: 32 bytes"}, {}},
        {"no meta block",
         QByteArray(":020000040800F2\n") + dataLines(4).join('\n') + "\n:00000001FF\n",
         {},
         {"No Meta Block", "Error - Load Hex File"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = TempDir() + QStringLiteral("/bad.hex");
        ASSERT_TRUE(WriteFile(path, c.File));
        upgradeTool tool;
        HexGridModel grid;
        const QString good = TempDir() + QStringLiteral("/good.hex");
        ASSERT_TRUE(WriteFile(good, fileWith(dataLines(4))));
        ASSERT_EQ(tool.LoadImageFile(good, grid, {}), 0);
        ASSERT_EQ(grid.rowCount(), 2);
        Logs logs;
        EXPECT_EQ(tool.LoadImageFile(path, grid, logs.sinks()), 1);
        EXPECT_EQ(logs.Upgrade, c.Upgrade);
        // A case with no Message expects just the general failure line.
        EXPECT_EQ(logs.Message, c.Message.isEmpty() ? QStringList{"Error - Load Hex File"} : c.Message);
        EXPECT_EQ(grid.rowCount(), 0);
        EXPECT_EQ(tool.Meta.Length10, 0);
        EXPECT_EQ(tool.Meta.Length20, 0);
    }
}

// A directory at the path fails at reading: no Upgrade line, only the read error and the general
// failure.
TEST(LoadHexFile, AFolderInPlaceOfTheFileIsNotLoaded) {
    const QString path = TempDir() + QStringLiteral("/folder.hex");
    QDir().mkpath(path);
    upgradeTool tool;
    HexGridModel grid;
    Logs logs;
    EXPECT_EQ(tool.LoadImageFile(path, grid, logs.sinks()), 1);
    EXPECT_TRUE(logs.Upgrade.isEmpty());
    EXPECT_EQ(logs.Message,
              (QStringList{"Unable to read " + path + ": Is a directory", "Error - Load Hex File"}));
}

// Data at address 0 loads into two rows but nothing is programmed: both lengths are 0 and both
// CRCs read 0xFFFF, the CRC-16/MODBUS of no bytes.
TEST(LoadHexFile, AnImageAtAddressZeroHasRowsButNothingToProgram) {
    MetaFields meta;
    meta.StartAddress = 0;
    meta.StopAddress = 0x1000;
    HexWriter w(Extended::Linear04, false);
    for (int i = 0; i < 4; ++i)
        w.record(0, static_cast<std::uint16_t>(i * 16), Pattern(16, 3));
    w.data(meta.StopAddress, MetaBlockBytes(meta, false), 16);
    const QString path = TempDir() + QStringLiteral("/zero.hex");
    ASSERT_TRUE(WriteFile(path, w.finish()));
    upgradeTool tool;
    HexGridModel grid;
    Logs logs;
    ASSERT_EQ(tool.LoadHexFile(path, grid, logs.sinks()), 0);
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(logs.Upgrade, QStringList({"Start Address 0x00000000: no rows to program"}));
    EXPECT_EQ(logs.Info,
              QStringList({"Hex Length: 0(0x10) / 0(0x20)", "Hex SUM CRC: 0xFFFF(0x10) / FFFF(0x20)"}));
}

// The Event log gets a header line and then each meta field in turn; Product ID 74565 is 0x12345
// in decimal.
TEST(LoadHexFile, TheMetaBlockIsDumpedToTheCommunicationLog) {
    const QString path = TempDir() + QStringLiteral("/dump.hex");
    ASSERT_TRUE(WriteFile(path, fileWith(dataLines(4))));
    upgradeTool tool;
    HexGridModel grid;
    Logs logs;
    ASSERT_EQ(tool.LoadHexFile(path, grid, logs.sinks()), 0);
    EXPECT_EQ(
        logs.Event,
        QStringList({"||----------------------------------Load Hex File-------------------------------||",
                     "MetaBlock Version: 1.05", "Product ID: 74565", "Processor: 1", "Hardware Version: 2.10",
                     "Software Version: 3.07", "Start Address: 0x08000000", "Stop Address: 0x08010000",
                     "Erase Size: 0", "Fill Value: 0xFF", "Checksum: 0x1234", "Baud Rate: 19200",
                     "Program Size: 32", "Delay: 100"}));
}

} // namespace
