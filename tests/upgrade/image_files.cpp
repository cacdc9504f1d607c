/*
 * Builds firmware test inputs and reads them back with outside tools. MetaBlockBytes lays out a
 * metadata block between two guard markers, either in the HEX form or in the BIN form, which swaps
 * neighbouring bytes. HexWriter collects Intel HEX lines in Text and writes an extended-address
 * record only when the upper 16 address bits change; finish() adds the end-of-file record and
 * returns the text. SrecCatImage, IntelHexImage and SrecCatCrc16Modbus run srec_cat or a Python
 * intelhex script as child processes, then read back the file each one writes.
 */
#include "tests/upgrade/image_files.h"

#include "link/device_words.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <memory>

namespace hvn::test {

namespace {

// Appends the low n bytes of value, most significant first when bigEndian; 0x1234 with n = 2 gives
// 12 34 or 34 12. MetaBlockBytes passes binForm here, so the BIN form stores multi-byte fields
// big-endian and the HEX form little-endian.
void put(Bytes &out, std::uint32_t value, int n, bool bigEndian) {
    for (int i = 0; i < n; ++i) {
        const int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Writes minor before major in the HEX form and major first in the BIN form, the same neighbour
// swap that marker() applies.
void pair(Bytes &out, std::uint8_t major, std::uint8_t minor, bool binForm) {
    out.push_back(binForm ? major : minor);
    out.push_back(binForm ? minor : major);
}

Bytes marker(const std::array<std::uint8_t, 7> &guard, bool binForm) {
    if (!binForm)
        return Bytes(guard.begin(), guard.end());
    // The BIN form swaps bytes 0/1, 2/3 and 4/5 of the guard; the odd seventh byte stays last.
    return {guard[1], guard[0], guard[3], guard[2], guard[5], guard[4], guard[6]};
}

// Returns an empty string on success. A process that fails to start, runs past 60 s, crashes or
// exits nonzero gives text starting "failed: ", so callers only test isEmpty().
QString run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

QString hexArg(std::uint32_t value) {
    return QStringLiteral("0x") + QString::number(value, 16);
}

} // namespace

// The fields between the markers take 2+4+1+2+2+2+4+4+4+2 = 27 bytes, in this fixed order in both
// forms.
Bytes MetaBlockBytes(const MetaFields &m, bool binForm) {
    Bytes out = marker(EnterBoot1Guard, binForm);
    pair(out, m.MetaMajor, m.MetaMinor, binForm);
    put(out, m.ProductId, 4, binForm);
    out.push_back(m.Processor);
    pair(out, m.HwMajor, m.HwMinor, binForm);
    pair(out, m.SwMajor, m.SwMinor, binForm);
    put(out, m.BaudRate, 2, binForm);
    put(out, m.StartAddress, 4, binForm);
    put(out, m.StopAddress, 4, binForm);
    out.insert(out.end(), {m.EraseSize, m.BlockSize, m.BaseDelay, m.FillValue});
    put(out, m.Checksum, 2, binForm);
    const Bytes end = marker(EnterBoot2Guard, binForm);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// Lays out the count, the big-endian offset, the type and the data, then a checksum byte that
// makes all record bytes sum to zero mod 256. For example, the end record 00 0000 01 sums to 1 and
// gets FF.
QByteArray HexRecordLine(std::uint8_t type, std::uint16_t offset, const Bytes &bytes) {
    Bytes all{static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset), type};
    all.insert(all.end(), bytes.begin(), bytes.end());
    unsigned sum = 0;
    for (std::uint8_t b : all)
        sum += b;
    // Negating the unsigned sum wraps, and keeping the low byte gives the two's-complement
    // checksum.
    all.push_back(static_cast<std::uint8_t>(-sum));
    QByteArray text(":");
    for (std::uint8_t b : all)
        text += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    return text;
}

// Upper starts at -1, so the first data record is always preceded by an extended record. Type 04
// carries bits 31..16 and type 02 carries a segment that is the high part shifted right by 4. For
// address 0x00030010 the linear word is 0x0003 and the segment word is 0x3000.
void HexWriter::upper(std::uint32_t address) {
    const std::uint32_t high = address & 0xFFFF0000u;
    if (Upper == high)
        return;
    Upper = high;
    const std::uint32_t word = Form == Extended::Linear04 ? high >> 16 : high >> 4;
    record(Form == Extended::Linear04 ? 4 : 2, 0,
           {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
}

void HexWriter::record(std::uint8_t type, std::uint16_t offset, const Bytes &bytes) {
    line(HexRecordLine(type, offset, bytes));
}

// The address advances by done / bytesPerAddress, so 32 bytes at 2 bytes per address cover 16
// addresses. Example: 20 bytes at 0xFFF8 with 16-byte records give toBoundary 8. That yields 8
// bytes at 0xFFF8, then an extended record for 0x10000, then 12 bytes at offset 0.
void HexWriter::data(std::uint32_t address, const Bytes &bytes, int recordBytes, int bytesPerAddress) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint32_t at =
            address + static_cast<std::uint32_t>(done / static_cast<std::size_t>(bytesPerAddress));
        const std::size_t toBoundary =
            (0x10000u - (at & 0xFFFFu)) * static_cast<std::size_t>(bytesPerAddress);
        const std::size_t n =
            std::min({bytes.size() - done, static_cast<std::size_t>(recordBytes), toBoundary});
        upper(at);
        record(0, static_cast<std::uint16_t>(at & 0xFFFF),
               Bytes(bytes.begin() + static_cast<long>(done), bytes.begin() + static_cast<long>(done + n)));
        done += n;
    }
}

// The fixed end-of-file record is added to Text, and the whole text is returned.
QByteArray HexWriter::finish() {
    line(":00000001FF");
    return Text;
}

// A linear congruential step; each byte is bits 16..23 of the new seed, so equal seeds give equal
// patterns.
Bytes Pattern(int n, std::uint32_t seed) {
    Bytes out(static_cast<std::size_t>(n));
    for (auto &b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

// One folder is created on the first call and shared by every caller until the static is destroyed
// at exit.
QString TempDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir)
        dir = std::make_unique<QTemporaryDir>();
    return dir->path();
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Crops to [first, end), fills gaps with fill and shifts down by first so byte 0 is address first.
// The output name comes from hexPath, so a repeat call overwrites it.
QByteArray SrecCatImage(const QString &hexPath, std::uint32_t first, std::uint32_t end, std::uint8_t fill) {
    const QString out = hexPath + QStringLiteral(".srec.bin");
    const QString error =
        run(QStringLiteral("srec_cat"),
            {hexPath, "-intel", "-crop", hexArg(first), hexArg(end), "-fill", hexArg(fill), hexArg(first),
             hexArg(end), "-offset", "-" + hexArg(first), "-o", out, "-binary"});
    return error.isEmpty() ? ReadFile(out) : QByteArray();
}

QByteArray IntelHexImage(const QString &hexPath, std::uint32_t first, std::uint32_t end, std::uint8_t fill) {
    const QString out = hexPath + QStringLiteral(".intelhex.bin");
    // The script passes end - 1 because end is exclusive here, and padding supplies the gap byte.
    const QString script =
        QStringLiteral("import sys\nfrom intelhex import IntelHex\n"
                       "ih = IntelHex(sys.argv[1])\nih.padding = int(sys.argv[4])\n"
                       "open(sys.argv[5], 'wb').write(ih.tobinarray(start=int(sys.argv[2]), "
                       "end=int(sys.argv[3]) - 1).tobytes())\n");
    const QString error = run(QStringLiteral(HVN_PYTHON), {"-c", script, hexPath, QString::number(first),
                                                           QString::number(end), QString::number(fill), out});
    return error.isEmpty() ? ReadFile(out) : QByteArray();
}

// The data lands at 2..size+1 after the two prefix bytes. srec_cat places the CRC least
// significant byte first at size+2, and the crop plus offset leave only those two bytes; 10 input
// bytes put the CRC at 0xC..0xD. A failed write, a failed run or any other output size gives -1.
int SrecCatCrc16Modbus(const QByteArray &bytes) {
    // srec_cat's CRC-16 over the ibm polynomial starts from 0; the bytes 57 15 bring its register to
    // 0xFFFF first, where CRC-16/MODBUS starts.
    const QString in = TempDir() + QStringLiteral("/crc-in.bin");
    const QString out = TempDir() + QStringLiteral("/crc-out.bin");
    if (!WriteFile(in, QByteArray("\x57\x15", 2) + bytes))
        return -1;
    const QString at = hexArg(static_cast<std::uint32_t>(bytes.size() + 2));
    const QString error = run(QStringLiteral("srec_cat"),
                              {in, "-binary", "-crc16-l-e", at, "-least-to-most", "-poly", "ibm", "-xmodem",
                               "-crop", at, hexArg(static_cast<std::uint32_t>(bytes.size() + 4)), "-offset",
                               "-" + at, "-o", out, "-binary"});
    const QByteArray crc = ReadFile(out);
    if (!error.isEmpty() || crc.size() != 2)
        return -1;
    return static_cast<std::uint8_t>(crc[0]) | static_cast<std::uint8_t>(crc[1]) << 8;
}

} // namespace hvn::test
