/*
 * Tests the search for and decoding of the metadata block. Records are cut from MetaBlockBytes
 * output, so the markers can fall across record edges in chosen ways. Each case gives the record
 * index that FindMetaBlock and FindMetaBlockSwapped should report for the start marker, or -1. The
 * decoded fields are compared as MetaBlockTexts strings in both forms. A block whose markers are
 * found but hold fewer than 27 bytes between them must fail to decode.
 */
#include "tests/upgrade/image_files.h"
#include "upgrade/meta_block.h"

#include <gtest/gtest.h>

using namespace hvn;
using namespace hvn::test;

namespace {

// Records of the given sizes cut from the bytes, in order.
HexRecords cut(const Bytes &bytes, const std::vector<int> &sizes) {
    // Records are addressed back to back from 0x1000; the sizes are not checked, so they must sum
    // to no more than bytes.size().
    HexRecords records;
    std::size_t at = 0;
    for (int n : sizes) {
        records.add(0x1000 + static_cast<std::uint32_t>(at), bytes.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    return records;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FindMetaBlock, TheEndMarkerMustCompleteInOneOfTheFourRecordsAfterTheStartMarkers) {
    MetaFields second;
    second.ProductId = 0x00ABCDEF;
    const Bytes meta = MetaBlockBytes(MetaFields(), false);
    const Bytes metaBin = MetaBlockBytes(MetaFields(), true);
    // Splits the HEX form into the 7-byte start marker, the 27-byte block and the 7-byte end
    // marker.
    const Bytes startOnly(meta.begin(), meta.begin() + 7);
    const Bytes block(meta.begin() + 7, meta.end() - 7);
    const Bytes endOnly(meta.end() - 7, meta.end());
    const struct {
        const char *Name;
        HexRecords Records;
        // Hex and Bin are the indexes expected from the two searches, with -1 meaning none.
        int Hex;
        int Bin;
    } cases[] = {
        {"16-byte records", cut(concat({Pattern(32, 1), meta}), {16, 16, 16, 16, 9}), 2, -1},
        {"both markers end in one record", cut(concat({Pattern(16, 1), meta}), {16, 41}), -1, -1},
        {"BIN form, both in one record", cut(concat({Pattern(16, 1), metaBin}), {16, 41}), -1, 1},
        {"end four records on", cut(concat({Pattern(9, 1), startOnly, block, endOnly}), {16, 9, 9, 9, 7}), 0,
         -1},
        {"end five records on", cut(concat({Pattern(9, 1), startOnly, block, endOnly}), {16, 7, 7, 7, 6, 7}),
         -1, -1},
        {"no start marker", cut(concat({Pattern(16, 1), block, endOnly}), {16, 27, 7}), -1, -1},
        {"a start marker in record 0 gives way to a later one",
         cut(concat({meta, Pattern(23, 2), MetaBlockBytes(second, false)}), {64, 16, 16, 9}), 1, -1},
    };
    // In "end four records on", the 9+9+9 block fills records 1-3 and the end marker is in record
    // 4, which is found. With 7+7+7+6 the end marker is in record 5, which is not.
    for (const auto &c : cases) {
        EXPECT_EQ(FindMetaBlock(c.Records), c.Hex) << c.Name;
        EXPECT_EQ(FindMetaBlockSwapped(c.Records), c.Bin) << c.Name;
    }
    HexInfo decoded;
    // Case 6 reports record 1, and decoding there gives the second block's product ID, so the
    // later start marker wins.
    ASSERT_TRUE(DecodeMetaBlock(cases[6].Records, 1, decoded));
    EXPECT_EQ(decoded.ProductId, "0x00ABCDEF");
}

TEST(DecodeMetaBlock, BothFormsGiveTheSameFields) {
    MetaFields m;
    m.ProductId = 0x89ABCDEF;
    m.StartAddress = 0x80004000;
    m.StopAddress = 0x8003FFFF;
    m.EraseSize = 200;
    m.BlockSize = 64;
    m.FillValue = 0x0A;
    m.Checksum = 0xBEEF;
    m.BaudRate = 38400;
    for (bool bin : {false, true}) {
        // 16+16+9 covers all 41 bytes, so both markers and the block cross record edges.
        const HexRecords records = cut(MetaBlockBytes(m, bin), {16, 16, 9});
        HexInfo meta;
        ASSERT_TRUE(bin ? DecodeMetaBlockSwapped(records, 0, meta) : DecodeMetaBlock(records, 0, meta))
            << bin;
        // The product ID appears in decimal here: 0x89ABCDEF is 2309737967. The final "100" is the
        // default BaseDelay.
        EXPECT_EQ(MetaBlockTexts(meta),
                  QStringList({"1.05", "2309737967", "1", "2.10", "3.07", "0x80004000", "0x8003FFFF", "200",
                               "0x0A", "0xBEEF", "38400", "64", "100"}))
            << bin;
    }
}

TEST(DecodeMetaBlock, VersionsShowTheMinorAsTensAndUnits) {
    HexInfo meta;
    meta.MetaMajor = 1;
    meta.MetaMinor = 123;
    meta.HwMajor = 2;
    meta.HwMinor = 5;
    // The minor is zero-padded to two digits (5 gives "05"), but a three-digit minor is kept
    // whole.
    EXPECT_EQ(MetaBlockTexts(meta)[0], "1.123");
    EXPECT_EQ(MetaBlockTexts(meta)[3], "2.05");
}

TEST(DecodeMetaBlock, FewerThan27BytesBeforeTheEndMarkerIsNoBlock) {
    const Bytes meta = MetaBlockBytes(MetaFields(), false);
    const Bytes shortBlock =
        concat({Bytes(meta.begin(), meta.begin() + 7), Pattern(10, 3), Bytes(meta.end() - 7, meta.end())});
    const HexRecords records = cut(shortBlock, {7, 10, 7});
    // The ten pattern bytes replace the 27-byte block; the search still reports record 0, and only
    // the decode rejects it.
    ASSERT_EQ(FindMetaBlock(records), 0);
    HexInfo decoded;
    EXPECT_FALSE(DecodeMetaBlock(records, 0, decoded));
}

} // namespace
