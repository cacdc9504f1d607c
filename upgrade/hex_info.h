#pragma once
// The meta record of the loaded image and the raw records the loaders collect from a file.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace hvn {

// Text fields hold "0x" and upper-case hex digits, most significant byte first.
struct HexInfo {
    std::uint8_t MetaMajor = 0;
    std::uint8_t MetaMinor = 0;
    QString ProductId;
    std::int32_t Processor = 0;
    std::int32_t HwMajor = 0;
    std::int32_t HwMinor = 0;
    std::int32_t SwMajor = 0;
    std::int32_t SwMinor = 0;
    QString StartAddress;
    QString StopAddress;
    std::int32_t EraseSize = 0;
    std::int32_t BlockSize = 0;
    QString FillValue;
    QString Checksum;
    std::int32_t BaseDelay = 0;
    std::int32_t Delay = 0;
    std::int32_t BaudRate = 0;
    std::int32_t Length10 = 0;
    std::int32_t Crc10 = 0;
    std::int32_t Length20 = 0;
    std::int32_t Crc20 = 0;
};

// One raw record: Length data bytes at Offset in the owning HexRecords' byte pool. One pool instead of a
// 512-byte array per record keeps a 1 MiB image of 16-byte records from costing 34 MB.
struct HexStruct {
    std::uint32_t Address = 0;
    std::uint32_t Offset = 0;
    std::int32_t Length = 0;
};

struct HexRecords {
    std::vector<HexStruct> Records;
    std::vector<std::uint8_t> Bytes;

    void add(std::uint32_t address, const std::uint8_t *data, int length);
    const std::uint8_t *data(const HexStruct &record) const { return Bytes.data() + record.Offset; }
    int size() const { return static_cast<int>(Records.size()); }
};

using LineFn = std::function<void(const QString &)>;

// Where a load reports: the upgrade log (its refusals, shown red), the communication log (the meta dump),
// message boxes, and the upgrade log's plain lines (the lengths and CRCs of a loaded image).
struct ImageLogs {
    LineFn Upgrade;
    LineFn Event;
    LineFn Message;
    LineFn Info;
};

inline void Emit(const LineFn &fn, const QString &text) {
    if (fn)
        fn(text);
}

} // namespace hvn
