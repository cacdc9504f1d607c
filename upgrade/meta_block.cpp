/*
 * Finds and decodes the 27-byte meta block of a firmware image. HexRecords keeps each record as an
 * address, an offset into one shared byte vector and a length. FindMetaBlock and its swapped form
 * scan all records as one stream for the start and end guard markers, and return the start
 * marker's record when the end follows closely enough. DecodeMetaBlock then joins up to five
 * records from that index, takes the 27 bytes before the last end marker and reads the fields in
 * HEX or BIN byte order. MetaBlockTexts and MetaBlockDump turn the decoded HexInfo into page texts
 * and log lines.
 */
#include "upgrade/meta_block.h"

#include "link/byte_order.h"
#include "link/convert.h"
#include "link/device_words.h"

#include <algorithm>
#include <array>

namespace hvn {

// The offset is the byte count before the insert, so data(record) can find the record's bytes
// again inside Bytes. Pointers into Bytes last only until the next add, because insert may
// reallocate.
void HexRecords::add(std::uint32_t address, const std::uint8_t *data, int length) {
    Records.push_back({address, static_cast<std::uint32_t>(Bytes.size()), length});
    Bytes.insert(Bytes.end(), data, data + length);
}

namespace {

using Marker = std::vector<std::uint8_t>;

// The HEX form compares all seven guard bytes in their stored order.
Marker hexMarker(const std::array<std::uint8_t, 7> &guard) {
    return Marker(guard.begin(), guard.end());
}

// A BIN image stores each marker with the bytes of every pair exchanged; the seventh is not compared.
Marker swappedMarker(const std::array<std::uint8_t, 7> &guard) {
    return {guard[1], guard[0], guard[3], guard[2], guard[5], guard[4]};
}

struct MarkerHit {
    bool Found = false;
    int Record = 0;
};

// The marker is matched through all records as one stream. A match in record 0 stands only until a
// later one completes.
MarkerHit findMarker(const HexRecords &records, const Marker &marker) {
    // k counts how many marker bytes are matched so far, and it carries across record boundaries.
    const int size = static_cast<int>(marker.size());
    MarkerHit hit;
    int k = 0;
    for (int r = 0; r < records.size(); ++r) {
        const HexStruct &record = records.Records[static_cast<std::size_t>(r)];
        const std::uint8_t *bytes = records.data(record);
        for (int i = 0; i < record.Length; ++i) {
            if (bytes[i] == marker[static_cast<std::size_t>(k)])
                ++k;
            else
                k = bytes[i] == marker[0] ? 1 : 0;
            if (k < size)
                continue;
            // Record is where the marker's last byte lies, which can be later than the record
            // where the marker began.
            hit = {true, r};
            k = 0;
            if (r > 0)
                return hit;
            // Leaves the rest of record 0 unscanned, so a second marker inside record 0 is never
            // seen.
            break;
        }
    }
    return hit;
}

// Only markers actually found count: a missing one would otherwise stand at record 0.
int fiveRecordsAfter(const MarkerHit &start, const MarkerHit &end, bool endMayShareRecord) {
    if (!start.Found || !end.Found)
        return -1;
    // For example, a start in record 3 and an end in record 6 give a distance of 3 and return 3.
    // An end in record 8 gives a distance of 5 and returns -1.
    const int distance = end.Record - start.Record;
    // With endMayShareRecord, only distance < 5 is checked.
    const bool follows = endMayShareRecord || distance > 0;
    return follows && distance < 5 ? start.Record : -1;
}

std::vector<std::uint8_t> window(const HexRecords &records, int index) {
    std::vector<std::uint8_t> bytes;
    if (index < 0)
        return bytes;
    // The window is clamped at the last record, so near the end of the image it holds fewer than
    // five records.
    for (int r = index; r < std::min(index + 5, records.size()); ++r) {
        const HexStruct &record = records.Records[static_cast<std::size_t>(r)];
        bytes.insert(bytes.end(), records.data(record), records.data(record) + record.Length);
    }
    return bytes;
}

// The 27 bytes before the last end marker in the window, or null.
const std::uint8_t *blockBeforeLastMarker(const std::vector<std::uint8_t> &bytes, const Marker &marker) {
    // find_end takes the last occurrence of the marker. With the marker at byte 30 of the window,
    // the block is bytes 3 to 29.
    const auto last = std::find_end(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (last == bytes.end() || last - bytes.begin() < MetaBlockSize)
        return nullptr;
    return &*(last - MetaBlockSize);
}

// The most significant byte comes first, so the bytes 12 34 read as 0x1234.
std::uint32_t bigEndian(const std::uint8_t *p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Field offsets: 0–1 meta version, 2–5 product ID, 6 processor, 7–8 hardware, 9–10 software, 11–12
// baud rate, 13–16 start, 17–20 stop, 21 erase size, 22 block size, 23 delay, 24 fill, 25–26
// checksum. Together they cover all 27 bytes.
void decode(const std::uint8_t *b, bool binForm, HexInfo &meta) {
    const auto number = [&](int offset, int n) {
        return binForm ? bigEndian(b + offset, n) : LittleEndian(b + offset, n);
    };
    // Pairs are stored minor first in the HEX form and major first in the BIN form.
    const int minorAt = binForm ? 1 : 0;
    const int majorAt = 1 - minorAt;
    meta.MetaMinor = b[0 + minorAt];
    meta.MetaMajor = b[0 + majorAt];
    meta.ProductId = HexText(number(2, 4), 8);
    meta.Processor = b[6];
    meta.HwMinor = b[7 + minorAt];
    meta.HwMajor = b[7 + majorAt];
    meta.SwMinor = b[9 + minorAt];
    meta.SwMajor = b[9 + majorAt];
    meta.BaudRate = static_cast<std::int32_t>(number(11, 2));
    meta.StartAddress = HexText(number(13, 4), 8);
    meta.StopAddress = HexText(number(17, 4), 8);
    meta.EraseSize = b[21];
    meta.BlockSize = b[22];
    meta.BaseDelay = b[23];
    meta.FillValue = HexText(b[24], 2);
    meta.Checksum = HexText(number(25, 2), 4);
}

bool decodeWindow(const HexRecords &records, int index, const Marker &marker, bool binForm, HexInfo &meta) {
    const std::vector<std::uint8_t> bytes = window(records, index);
    const std::uint8_t *block = blockBeforeLastMarker(bytes, marker);
    if (!block)
        return false;
    decode(block, binForm, meta);
    return true;
}

// Minor is written as two digits: major 2 with minor 5 gives "2.05", and minor 15 gives "2.15".
QString versionText(int major, int minor) {
    return QString::number(major) + QLatin1Char('.') + QString::number(minor / 10) +
           QString::number(minor % 10);
}

} // namespace

// The HEX form needs the end marker in a record strictly after the start marker's record.
int FindMetaBlock(const HexRecords &records) {
    return fiveRecordsAfter(findMarker(records, hexMarker(EnterBoot1Guard)),
                            findMarker(records, hexMarker(EnterBoot2Guard)), false);
}

int FindMetaBlockSwapped(const HexRecords &records) {
    return fiveRecordsAfter(findMarker(records, swappedMarker(EnterBoot1Guard)),
                            findMarker(records, swappedMarker(EnterBoot2Guard)), true);
}

bool DecodeMetaBlock(const HexRecords &records, int index, HexInfo &meta) {
    return decodeWindow(records, index, hexMarker(EnterBoot2Guard), false, meta);
}

bool DecodeMetaBlockSwapped(const HexRecords &records, int index, HexInfo &meta) {
    return decodeWindow(records, index, swappedMarker(EnterBoot2Guard), true, meta);
}

QStringList MetaBlockTexts(const HexInfo &meta) {
    return {versionText(meta.MetaMajor, meta.MetaMinor),
            QString::number(static_cast<std::uint32_t>(meta.ProductId.mid(2).toUInt(nullptr, 16))),
            QString::number(meta.Processor),
            versionText(meta.HwMajor, meta.HwMinor),
            versionText(meta.SwMajor, meta.SwMinor),
            meta.StartAddress,
            meta.StopAddress,
            QString::number(meta.EraseSize),
            meta.FillValue,
            meta.Checksum,
            QString::number(meta.BaudRate),
            QString::number(meta.BlockSize),
            QString::number(meta.BaseDelay)};
}

QStringList MetaBlockDump(const HexInfo &meta) {
    // One caption for each of the 13 texts, in MetaBlockTexts order. The loop is bounded by
    // texts.size().
    static const char *const captions[] = {
        "MetaBlock Version: ", "Product ID: ",   "Processor: ",  "Hardware Version: ", "Software Version: ",
        "Start Address: ",     "Stop Address: ", "Erase Size: ", "Fill Value: ",       "Checksum: ",
        "Baud Rate: ",         "Program Size: ", "Delay: "};
    const QStringList texts = MetaBlockTexts(meta);
    QStringList lines{
        QStringLiteral("||----------------------------------Load Hex File-------------------------------||")};
    for (int i = 0; i < texts.size(); ++i)
        lines << QString::fromLatin1(captions[i]) + texts[i];
    return lines;
}

} // namespace hvn
