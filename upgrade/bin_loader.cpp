// BIN: the file as rows of 512 bytes from 0x80000000, all numbered, the meta block in its BIN form, and the
// mode 0x20 length with its row-chained CRC.
#include "link/convert.h"
#include "link/crc16.h"
#include "upgrade/meta_block.h"
#include "upgrade/upgrade_tool.h"

namespace hvn {

int upgradeTool::LoadBinBytes(const QByteArray &bytes, HexImage &image, const ImageLogs &logs) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (size > MaxImageBytes) {
        Emit(logs.Upgrade, QStringLiteral("Image Size Error: %1 bytes").arg(size));
        return ForgetImage(image);
    }
    // A partial last row would be neither shown nor programmed: the firmware would go out without it.
    if (size % BinRowBytes != 0) {
        Emit(logs.Upgrade, QStringLiteral("BIN Size Error: %1 bytes").arg(size));
        return ForgetImage(image);
    }
    const int rows = static_cast<int>(size / BinRowBytes);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    HexRecords records;
    for (int r = 0; r < rows; ++r)
        records.add(BinBaseAddress, data + static_cast<long>(r) * BinRowBytes, BinRowBytes);
    const int index = FindMetaBlockSwapped(records);
    if (index < 0 || !DecodeMetaBlockSwapped(records, index, Meta)) {
        Emit(logs.Message, QStringLiteral("No Meta Block"));
        return ForgetImage(image);
    }
    for (const QString &line : MetaBlockDump(Meta))
        Emit(logs.Event, line);

    image.Width = BinRowBytes;
    image.Bytes = std::move(records.Bytes);
    image.Addresses.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        image.Addresses[static_cast<std::size_t>(r)] =
            BinBaseAddress + static_cast<std::uint32_t>(r) * BinRowBytes;
    image.Numbered.assign(static_cast<std::size_t>(rows), 1);

    // Each row continues from the previous row's CRC with its two bytes exchanged.
    std::uint16_t crc = 0xFFFF;
    for (int r = 1; r <= rows; ++r)
        crc = Crc16ModbusFromSeed(image.row(r), BinRowBytes, crc);
    Meta.Length20 = rows * BinRowBytes;
    Meta.Crc20 = crc;
    Emit(logs.Info, QStringLiteral("Hex Length: %1(0x20)").arg(Meta.Length20));
    Emit(logs.Info, QStringLiteral("Hex SUM CRC: ") + HexText(crc, 4) + QStringLiteral("(0x20)"));
    return 0;
}

} // namespace hvn
