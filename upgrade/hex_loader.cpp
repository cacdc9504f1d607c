// Intel HEX: records collected, the meta block decoded, then rows of W bytes laid out from StartAddress to
// the end of the last record, with their lengths and CRCs for programming modes 0x10 and 0x20.
#include "link/convert.h"
#include "link/crc16.h"
#include "upgrade/meta_block.h"
#include "upgrade/upgrade_tool.h"

#include <algorithm>
#include <array>

namespace hvn {

namespace {

// Maps each byte value to its hex digit value, upper or lower case, and every other value to -1.
struct HexDigitTable {
    std::array<std::int8_t, 256> Value{};
    HexDigitTable() {
        Value.fill(-1);
        for (int c = '0'; c <= '9'; ++c)
            Value[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) {
            Value[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
            Value[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::int8_t>(c - 'A' + 10);
        }
    }
};

const HexDigitTable &hexDigits() {
    static const HexDigitTable table;
    return table;
}

enum class RecordResult { Ok, Malformed, BadChecksum };

// The bytes of one record line (without ':' and line end): count, address, type, data, checksum.
RecordResult decodeRecord(const char *text, int n, std::array<std::uint8_t, 260> &bytes) {
    // A record needs at least 5 bytes (count, two address bytes, type, checksum), whole bytes
    // only, and at most 260: 255 data bytes plus those 5.
    if (n < 10 || n % 2 != 0 || n / 2 > static_cast<int>(bytes.size()))
        return RecordResult::Malformed;
    const auto &table = hexDigits().Value;
    unsigned sum = 0;
    for (int i = 0; i < n / 2; ++i) {
        const int high = table[static_cast<unsigned char>(text[2 * i])];
        const int low = table[static_cast<unsigned char>(text[2 * i + 1])];
        if (high < 0 || low < 0)
            return RecordResult::Malformed;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high * 16 + low);
        sum += bytes[static_cast<std::size_t>(i)];
    }
    // The count byte must match the line: count 0x10 needs 21 bytes, so 42 hex digits.
    if (bytes[0] + 5 != n / 2)
        return RecordResult::Malformed;
    // All bytes, checksum included, must sum to 0 modulo 256.
    return (sum & 0xFF) == 0 ? RecordResult::Ok : RecordResult::BadChecksum;
}

// Collects the data records up to the end-of-file record; false (with its log line) on a bad record.
bool collectRecords(const QByteArray &text, HexRecords &records, const LineFn &log) {
    std::array<std::uint8_t, 260> bytes{};
    std::uint32_t extended = 0;
    int lineNumber = 0;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        const char *line = text.constData() + pos;
        qsizetype length = end - pos;
        pos = end + 1;
        ++lineNumber;
        if (length > 0 && line[length - 1] == '\r')
            --length;
        if (length == 0 || line[0] != ':')
            continue;
        const RecordResult result = decodeRecord(line + 1, static_cast<int>(length - 1), bytes);
        if (result == RecordResult::Malformed) {
            Emit(log, QStringLiteral("Record Error: line %1").arg(lineNumber));
            return false;
        }
        if (result == RecordResult::BadChecksum) {
            // Logs the record's four address digits, which follow ':' and the two count digits.
            Emit(log, QStringLiteral("CheckSUM Error: ") + QString::fromLatin1(line + 3, 4));
            return false;
        }
        const int count = bytes[0];
        const std::uint32_t offset = static_cast<std::uint32_t>(bytes[1] << 8 | bytes[2]);
        const int type = bytes[3];
        // The end-of-file record ends collection; nothing after it is read.
        if (type == 1)
            return true;
        if ((type == 2 || type == 4) && count != 2) {
            Emit(log, QStringLiteral("Record Error: line %1").arg(lineNumber));
            return false;
        }
        const std::uint32_t word = static_cast<std::uint32_t>(bytes[4] << 8 | bytes[5]);
        // Data records go at offset plus the current extended base: after a type 4 record of
        // 0x0800, offset 0x1000 lands at 0x08001000. Empty data records and record types other
        // than 0, 2 and 4 change nothing.
        if (type == 0 && count > 0)
            records.add(offset + extended, bytes.data() + 4, count);
        else if (type == 2)
            extended = word << 4;
        else if (type == 4)
            extended = word << 16;
    }
    return true;
}

// Bytes per address unit: from the first record that reaches the next one. Files whose records all leave
// gaps behind them are taken as byte-addressed.
int bytesPerAddress(const HexRecords &records) {
    for (int i = 0; i + 1 < records.size(); ++i) {
        const HexStruct &r = records.Records[static_cast<std::size_t>(i)];
        const std::int64_t step =
            std::int64_t{records.Records[static_cast<std::size_t>(i) + 1].Address} - r.Address;
        // A 16-byte record at 0x1000 followed by one at 0x1008 gives step 8 and 2 bytes per
        // address. Integer division makes length 16 over step 5 give 3, which stepsFit then
        // refuses.
        if (step > 0 && r.Length >= step)
            return static_cast<int>(r.Length / step);
    }
    return 1;
}

// The address of a record whose length does not match the step to a following record it reaches.
bool stepsFit(const HexRecords &records, int perAddress, std::uint32_t &badAddress) {
    for (int i = 0; i + 1 < records.size(); ++i) {
        const HexStruct &r = records.Records[static_cast<std::size_t>(i)];
        const std::int64_t step =
            std::int64_t{records.Records[static_cast<std::size_t>(i) + 1].Address} - r.Address;
        // Only a record that reaches at least the next record's address is checked; records that
        // leave a gap, and those followed by a lower address, pass.
        if (step > 0 && step <= r.Length && r.Length != perAddress * step) {
            badAddress = r.Address;
            return false;
        }
    }
    return true;
}

struct Placed {
    std::uint64_t Offset; // bytes from StartAddress
    const HexStruct *Record;
    int Skip; // leading bytes of a record that starts below StartAddress
};

// A row is left out of mode 0x20 when it and the bytes after it, as far as the erase size (at least the
// row) reaches, are all 0xFF. The image's last bytes are never followed by enough 0xFF, so they stay.
void numberRows(HexImage &image, int eraseSize) {
    const int width = image.Width;
    const int span = std::max({eraseSize, 128, width});
    image.Numbered.assign(image.Addresses.size(), 1);
    int runAfter = 0;
    for (int r = image.rowCount(); r >= 1; --r) {
        const std::uint8_t *row = image.row(r);
        const int lead =
            static_cast<int>(std::find_if(row, row + width, [](std::uint8_t b) { return b != 0xFF; }) - row);
        // runAfter counts the 0xFF bytes from this row's start onward, capped near the span. An
        // all-0xFF row adds its width to the run after it, and any other row counts only its
        // leading 0xFF bytes. With width 64 and span 128, a last row of all 0xFF has 64 and stays
        // numbered, while an all-0xFF row before it reaches 128 and is left out.
        runAfter = lead == width ? width + std::min(runAfter, span) : lead;
        image.Numbered[static_cast<std::size_t>(r - 1)] = runAfter < span;
    }
}

std::uint16_t crcContinue(std::uint16_t crc, const std::uint8_t *bytes, long n) {
    // The running CRC is passed on as its low and high bytes, so calls can be chained over
    // separate runs of rows.
    return Crc16ModbusContinue(bytes, static_cast<int>(n), static_cast<std::uint8_t>(crc & 0xFF),
                               static_cast<std::uint8_t>(crc >> 8));
}

// Both lengths and CRCs over the rows up to the first without an address (address 0 ends the rows).
void sumRows(const HexImage &image, HexInfo &meta, const ImageLogs &logs) {
    const int width = image.Width;
    const auto rows = static_cast<int>(std::find(image.Addresses.begin(), image.Addresses.end(), 0u) -
                                       image.Addresses.begin());
    // As lay sets addresses, only row 1 can have address 0, which happens when StartAddress is 0;
    // then nothing is summed and both lengths are 0.
    if (rows == 0)
        Emit(logs.Upgrade, QStringLiteral("Start Address 0x00000000: no rows to program"));
    std::uint16_t crc10 = crcContinue(0xFFFF, image.Bytes.data(), static_cast<long>(rows) * width);
    std::uint16_t crc20 = 0xFFFF;
    int numbered = 0;
    // Each run of numbered rows is fed into crc20 as one continued stream, and runEnd + 1 steps
    // over the unnumbered row that ended the run. Rows numbered 1, 2 and 4 give a CRC over exactly
    // those rows and a Length20 of three widths.
    for (int r = 1; r <= rows;) {
        int runEnd = r;
        while (runEnd <= rows && image.Numbered[static_cast<std::size_t>(runEnd - 1)])
            ++runEnd;
        crc20 = crcContinue(crc20, image.row(r), static_cast<long>(runEnd - r) * width);
        numbered += runEnd - r;
        r = runEnd + 1;
    }
    meta.Length10 = rows * width;
    meta.Crc10 = crc10;
    meta.Length20 = numbered * width;
    meta.Crc20 = crc20;
    Emit(logs.Info, QStringLiteral("Hex Length: %1(0x10) / %2(0x20)").arg(meta.Length10).arg(meta.Length20));
    Emit(logs.Info, QStringLiteral("Hex SUM CRC: 0x") + HexDigits(meta.Crc10, 4) +
                        QStringLiteral("(0x10) / ") + HexDigits(meta.Crc20, 4) + QStringLiteral("(0x20)"));
}

} // namespace

int upgradeTool::readMetaBlock(const QByteArray &text, HexRecords &records, const ImageLogs &logs) {
    records.Records.reserve(static_cast<std::size_t>(text.size() / 40));
    records.Bytes.reserve(static_cast<std::size_t>(text.size() / 2));
    if (!collectRecords(text, records, logs.Upgrade))
        return 1;
    const int index = FindMetaBlock(records);
    // A missing or undecodable meta block is reported in a message box, not in the upgrade log.
    if (index < 0 || !DecodeMetaBlock(records, index, Meta)) {
        Emit(logs.Message, QStringLiteral("No Meta Block"));
        return 1;
    }
    return 0;
}

int upgradeTool::LoadHexText(const QByteArray &text, HexImage &image, const ImageLogs &logs) {
    HexRecords records;
    if (readMetaBlock(text, records, logs) != 0)
        return ForgetImage(image);
    // The meta fields are dumped to the communication log before laying, so they show even when
    // lay refuses the image.
    for (const QString &line : MetaBlockDump(Meta))
        Emit(logs.Event, line);
    return lay(records, image, logs);
}

int upgradeTool::lay(const HexRecords &records, HexImage &image, const ImageLogs &logs) {
    const auto refuse = [&](const QString &line) {
        Emit(logs.Upgrade, line);
        return ForgetImage(image);
    };
    const std::uint32_t start = static_cast<std::uint32_t>(SafeStrToInt(Meta.StartAddress));
    const std::uint32_t stop = static_cast<std::uint32_t>(SafeStrToInt(Meta.StopAddress));
    if (stop <= start)
        return refuse(QStringLiteral("Address Error: Stop Address ") + HexText(stop, 8) +
                      QStringLiteral(" not above Start Address ") + HexText(start, 8));
    // Rows are BlockSize bytes but at least 32, and each must hold whole address units: with 2
    // bytes per address, a width of 33 is refused.
    const int width = Meta.BlockSize > 32 ? Meta.BlockSize : 32;
    const int perAddress = bytesPerAddress(records);
    if (width > MaxRowWidth || width % perAddress != 0)
        return refuse(QStringLiteral("Program Size Error: %1").arg(width));
    std::uint32_t badAddress = 0;
    if (!stepsFit(records, perAddress, badAddress))
        return refuse(QStringLiteral("Address Error: record at ") + HexText(badAddress, 8) +
                      QStringLiteral(" does not fit the address step"));

    std::uint32_t last = 0;
    // last is the highest record address above 0 and below stop. Records starting at or above stop
    // are never placed, while the record at last keeps all its bytes even past stop.
    for (const HexStruct &r : records.Records)
        if (r.Address > 0 && r.Address < stop)
            last = std::max(last, r.Address);
    std::vector<Placed> placed;
    for (const HexStruct &r : records.Records) {
        if (r.Address >= start && r.Address <= last && r.Address < stop) {
            // The offset is in bytes from StartAddress: start 0x1000, a record at 0x1010 and 2
            // bytes per address give offset 0x20.
            placed.push_back(
                {std::uint64_t{r.Address - start} * static_cast<std::uint64_t>(perAddress), &r, 0});
            continue;
        }
        // A record that crosses StartAddress: its bytes from there on are the image's first.
        const std::uint64_t below = std::uint64_t{start - r.Address} * static_cast<std::uint64_t>(perAddress);
        // below wraps for records above start, so the r.Address < start test guards its use. Start
        // 0x1000 and a 16-byte record at 0x0FF8 give below 8, so its last 8 bytes go to offset 0.
        if (r.Address < start && below < static_cast<std::uint64_t>(r.Length))
            placed.push_back({0, &r, static_cast<int>(below)});
    }
    if (placed.empty())
        return refuse(QStringLiteral("Address Error: no data from Start Address ") + HexText(start, 8) +
                      QStringLiteral(" to Stop Address ") + HexText(stop, 8));
    // Records at the same offset keep file order, and the overlap check then refuses the second
    // one.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.Offset < b.Offset; });
    std::uint64_t end = 0;
    for (const Placed &p : placed) {
        // A record starting before the previous one ends is refused. Sorted, non-overlapping
        // records make end rise, so comparing with the last end is enough.
        if (p.Offset < end)
            return refuse(QStringLiteral("Address Error: records overlap at ") +
                          HexText(p.Record->Address, 8));
        end = p.Offset + static_cast<std::uint64_t>(p.Record->Length - p.Skip);
    }

    const std::uint64_t rows =
        (end + static_cast<std::uint64_t>(width) - 1) / static_cast<std::uint64_t>(width);
    // Each row advances the address by width / perAddress units, for example 128 for width 256 and
    // 2 bytes per address.
    const std::uint64_t step = static_cast<std::uint64_t>(width / perAddress);
    const std::uint64_t span = rows * static_cast<std::uint64_t>(width);
    // The last row must end within the 32-bit address space, not only start in it.
    if (span > static_cast<std::uint64_t>(MaxImageBytes) || start + rows * step > 0x100000000u)
        return refuse(QStringLiteral("Image Size Error: %1 bytes").arg(span));

    image.Width = width;
    // Gaps between records, and the tail, take the low byte of FillValue.
    image.Bytes.assign(span, static_cast<std::uint8_t>(SafeStrToInt(Meta.FillValue) & 0xFF));
    for (const Placed &p : placed)
        std::copy_n(records.data(*p.Record) + p.Skip, p.Record->Length - p.Skip,
                    image.Bytes.begin() + static_cast<long>(p.Offset));
    image.Addresses.resize(rows);
    for (std::uint64_t r = 0; r < rows; ++r)
        image.Addresses[r] = static_cast<std::uint32_t>(start + r * step);
    // Numbering must come before summing, because sumRows reads Numbered for mode 0x20.
    numberRows(image, Meta.EraseSize);
    sumRows(image, Meta, logs);
    return 0;
}

} // namespace hvn
