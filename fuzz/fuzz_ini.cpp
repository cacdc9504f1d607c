// The INI reader on arbitrary bytes: no crash, an unchanged file writes back as read, and written values
// read back, also after the file has been written and read again.
#include "platform/inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using hvn::IniFile;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool exactRoundTrip(const IniFile &ini, const QByteArray &bytes) {
    switch (ini.encoding()) {
    case IniFile::Encoding::Utf8:
    case IniFile::Encoding::Latin1:
        return true;
    case IniFile::Encoding::Utf16Le:
    case IniFile::Encoding::Utf16Be:
        return bytes.size() % 2 == 0;
    case IniFile::Encoding::Utf8Bom:
        return false; // invalid UTF-8 behind a BOM is read with replacement characters
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    IniFile ini = IniFile::fromBytes(bytes);
    const QByteArray written = ini.toBytes();
    if (exactRoundTrip(ini, bytes))
        check(written == bytes);
    check(IniFile::fromBytes(written).toBytes() == written);

    for (const QString &section : ini.sections()) {
        check(ini.hasSection(section));
        for (const QString &key : ini.keys(section)) {
            check(ini.hasKey(section, key));
            ini.readString(section, key);
            ini.readInt(section, key, 0);
        }
    }

    const QString section = QStringLiteral("Search");
    ini.writeString(section, QStringLiteral("StartID"), QStringLiteral(" 7\r\n[X]"));
    ini.writeInt(QStringLiteral("fuzz new"), QStringLiteral("k"), -12);
    for (const IniFile &f : {ini, IniFile::fromBytes(ini.toBytes())}) {
        check(f.readString(section, QStringLiteral("startid")) == QStringLiteral("7  [X]"));
        check(f.readInt(QStringLiteral("FUZZ NEW"), QStringLiteral("K"), 0) == -12);
    }
    return 0;
}
