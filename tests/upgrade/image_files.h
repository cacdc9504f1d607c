#pragma once
// Firmware image files written by the tests, and the independent readers they are checked against.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace hvn::test {

using Bytes = std::vector<std::uint8_t>;

struct MetaFields {
    std::uint8_t MetaMajor = 1;
    std::uint8_t MetaMinor = 5;
    std::uint32_t ProductId = 0x00012345;
    std::uint8_t Processor = 1;
    std::uint8_t HwMajor = 2;
    std::uint8_t HwMinor = 10;
    std::uint8_t SwMajor = 3;
    std::uint8_t SwMinor = 7;
    std::uint16_t BaudRate = 19200;
    std::uint32_t StartAddress = 0x08000000;
    std::uint32_t StopAddress = 0x08010000;
    std::uint8_t EraseSize = 0;
    std::uint8_t BlockSize = 32;
    std::uint8_t BaseDelay = 100;
    std::uint8_t FillValue = 0xFF;
    std::uint16_t Checksum = 0x1234;
};

// Start marker, the 27-byte block and the end marker (41 bytes), in the HEX or the BIN form.
Bytes MetaBlockBytes(const MetaFields &meta, bool binForm);

enum class Extended { Linear04, Segment02 };

// Writes Intel HEX records; addresses are in the file's address units.
class HexWriter {
public:
    HexWriter(Extended form, bool crlf) : Form(form), Crlf(crlf) {}
    // Records of at most recordBytes, never crossing a 64 KiB boundary of the address.
    void data(std::uint32_t address, const Bytes &bytes, int recordBytes, int bytesPerAddress = 1);
    void record(std::uint8_t type, std::uint16_t offset, const Bytes &bytes);
    void line(const QByteArray &text) { Text += text + (Crlf ? "\r\n" : "\n"); }
    QByteArray finish();

private:
    void upper(std::uint32_t address);
    Extended Form;
    bool Crlf;
    QByteArray Text;
    std::int64_t Upper = -1;
};

QByteArray HexRecordLine(std::uint8_t type, std::uint16_t offset, const Bytes &bytes);
Bytes Pattern(int n, std::uint32_t seed);

// A temporary folder removed with the object.
QString TempDir();
bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

// The image bytes from first to end (exclusive) as srec_cat and python3-intelhex read the file, gaps
// filled; empty when the peer fails.
QByteArray SrecCatImage(const QString &hexPath, std::uint32_t first, std::uint32_t end, std::uint8_t fill);
QByteArray IntelHexImage(const QString &hexPath, std::uint32_t first, std::uint32_t end, std::uint8_t fill);
// CRC-16/MODBUS of the bytes as srec_cat computes it; -1 when srec_cat fails.
int SrecCatCrc16Modbus(const QByteArray &bytes);

} // namespace hvn::test
