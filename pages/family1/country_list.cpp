/*
 * Builds the country names the panel offers and maps between drop-down positions and country
 * codes. load reads the mode's list file, or leaves a single "NONE" entry when it cannot.
 * loadBytes cuts the bytes into pieces and records in LineIndex the entry position of each offered
 * piece. items, codeOfItem and nameOfCode then use either these file entries or a built-in list,
 * as fileInUse decides.
 */
#include "pages/family1/country_list.h"

#include "layout/option_file.h"
#include "link/text_tables.h"

#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <QFile>
#include <QStringDecoder>

namespace hvn {

namespace {

// The line feed counts toward the two characters, so "A\n" is offered but a piece holding only
// "\n" is not.
bool offered(const QString &entry) {
    return entry.size() >= 2;
}

bool validUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Line ends as one line feed: a CR directly before a LF is dropped.
QByteArray withLineFeeds(const QByteArray &bytes) {
    // For example "a\r\nb\r" becomes "a\nb\r": a CR not followed by a LF stays.
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            out += bytes[i];
    return out;
}

} // namespace

QString ShownCountryText(const QString &entry) {
    return entry.endsWith(QLatin1Char('\n')) ? entry.chopped(1) : entry;
}

int BuiltInCountryListOf(std::uint32_t deviceType) {
    return deviceType == SecondCountryListDeviceType ? 2 : 1;
}

void CountryTable::load(const QString &folder) {
    const QString path = folder + QStringLiteral("/CountryList") + QLatin1String(ConfigFileExtension);
    QByteArray bytes;
    QString reason;
    bool missing = false;
    if (!ReadRegularFile(path, ConfigFileLimit, bytes, reason, &missing)) {
        if (!missing)
            dialogs().message(UnableToRead(path, reason));
        Entries = QStringList{QStringLiteral("NONE")};
        LineIndex.clear();
        return;
    }
    loadBytes(bytes);
}

void CountryTable::loadBytes(const QByteArray &raw) {
    Entries.clear();
    LineIndex.clear();
    const bool utf8 = validUtf8(raw);
    const QByteArray bytes = withLineFeeds(raw);
    int at = 0;
    // Pieces stop once 512 entries are held; any bytes left after that are ignored.
    while (at < bytes.size() && Entries.size() < CountryTableSize) {
        int end = at;
        // A piece ends at a line feed or after 99 bytes. A 99-byte line therefore fills one piece
        // without its line feed, and the next piece is the lone "\n", an entry that is not
        // offered.
        while (end < bytes.size() && end - at < CountryPieceBytes && bytes[end] != '\n')
            ++end;
        if (end < bytes.size() && bytes[end] == '\n' && end - at < CountryPieceBytes)
            ++end; // the line feed belongs to the piece while it fits
        const QByteArray piece = bytes.mid(at, end - at);
        at = end;
        const QString text = utf8 ? QString::fromUtf8(piece) : QString::fromLatin1(piece);
        // LineIndex[k] is the entry position of the k-th offered piece, so item k writes the file
        // line it came from.
        if (offered(text))
            LineIndex.push_back(static_cast<int>(Entries.size()));
        Entries << text;
    }
}

QStringList CountryTable::items(std::uint32_t deviceType) const {
    // The built-in list applies only when entry 0 is exactly "NONE".
    const QStringList &source = fileInUse() ? Entries : CountryNameList(BuiltInCountryListOf(deviceType));
    QStringList out;
    for (const QString &e : source) {
        if (e == QLatin1String("END"))
            break;
        if (offered(e))
            out << ShownCountryText(e);
    }
    return out;
}

int CountryTable::codeOfItem(int k, std::uint32_t deviceType) const {
    if (k < 0 || k >= items(deviceType).size())
        return -1;
    if (fileInUse())
        return k < static_cast<int>(LineIndex.size()) ? LineIndex[static_cast<std::size_t>(k)] : -1;
    return CountryCodeList(BuiltInCountryListOf(deviceType))[static_cast<std::size_t>(k)];
}

QString CountryTable::nameOfCode(int code, std::uint32_t deviceType) const {
    // Codes outside 0..255 show entry 0 of the file, or code 0 of the built-in list.
    if (code > 255 || code < 0)
        code = 0;
    if (fileInUse())
        return ShownCountryText(entry(code));
    return BuiltInCountryName(BuiltInCountryListOf(deviceType), code);
}

} // namespace hvn
