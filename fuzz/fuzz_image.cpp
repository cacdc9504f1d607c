// The firmware image readers on arbitrary bytes: the HEX loader, the BIN loader and the meta-block finders
// and decoders. A load either leaves a consistent image or none at all.
#include "upgrade/meta_block.h"
#include "upgrade/upgrade_tool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void checkImage(int result, const hvn::HexImage &image, const hvn::HexInfo &meta, bool hex) {
    if (result != 0) {
        check(image.rowCount() == 0 && meta.Length10 == 0 && meta.Length20 == 0 && meta.Crc10 == 0 &&
              meta.Crc20 == 0);
        return;
    }
    const auto rows = static_cast<std::size_t>(image.rowCount());
    check(image.Bytes.size() == rows * static_cast<std::size_t>(image.Width));
    check(image.Numbered.size() == rows);
    check(static_cast<std::int64_t>(image.Bytes.size()) <= hvn::upgradeTool::MaxImageBytes);
    check(meta.Length20 <= (hex ? meta.Length10 : static_cast<std::int32_t>(image.Bytes.size())));
    if (hex)
        check(image.Width >= 32 && image.Width <= hvn::upgradeTool::MaxRowWidth && rows > 0);
    for (std::size_t r = 1; r < rows; ++r)
        check(image.Addresses[r] > image.Addresses[r - 1]);
}

void decodeRecords(const std::uint8_t *data, std::size_t size) {
    // Records of varying lengths cut from the input, the first byte choosing the lengths.
    hvn::HexRecords records;
    const int step = size > 0 ? 1 + data[0] % 64 : 1;
    for (std::size_t at = 0; at < size; at += static_cast<std::size_t>(step)) {
        const int n = static_cast<int>(std::min(size - at, static_cast<std::size_t>(step)));
        records.add(static_cast<std::uint32_t>(at), data + at, n);
    }
    hvn::HexInfo meta;
    const int index = hvn::FindMetaBlock(records);
    check(index >= -1 && index < records.size());
    if (index >= 0)
        hvn::DecodeMetaBlock(records, index, meta);
    const int swapped = hvn::FindMetaBlockSwapped(records);
    check(swapped >= -1 && swapped < records.size());
    if (swapped >= 0)
        hvn::DecodeMetaBlockSwapped(records, swapped, meta);
    check(hvn::MetaBlockDump(meta).size() == 14);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const hvn::ImageLogs logs{[](const QString &) {}, [](const QString &) {}, [](const QString &) {},
                              [](const QString &) {}};
    // One tool for all runs: its device tables are large and play no part here.
    static hvn::upgradeTool tool;
    hvn::HexImage hexImage;
    tool.Meta = hvn::HexInfo();
    checkImage(tool.LoadHexText(bytes, hexImage, logs), hexImage, tool.Meta, true);
    hvn::HexImage binImage;
    tool.Meta = hvn::HexInfo();
    checkImage(tool.LoadBinBytes(bytes, binImage, logs), binImage, tool.Meta, false);
    decodeRecords(data, size);
    return 0;
}
