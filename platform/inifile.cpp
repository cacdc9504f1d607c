/*
 * Keeps an INI file as its list of lines, each with its own ending, so a save keeps the comments,
 * spacing, line endings and encoding of every line not written. parse decodes the bytes by their
 * byte-order mark, or as UTF-8 and else Latin-1, splits them into lines and classifies each one.
 * reindex then maps folded section names to line ranges and a section header with a folded key to
 * that key's first line. Readers go through this index; writers edit or insert lines and rebuild
 * it.
 */
#include "platform/inifile.h"

#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <QFile>
#include <QStringDecoder>

namespace hvn {

namespace {

// Sections and keys are found regardless of case.
QString folded(const QString &name) {
    return name.toCaseFolded();
}

// Two bytes per character in the given order, starting at from; an odd last byte is dropped.
// Example: 41 00 read little-endian gives U+0041.
QString decodeUtf16(const QByteArray &bytes, int from, bool bigEndian) {
    QString text;
    text.reserve((bytes.size() - from) / 2);
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text += QChar(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return text;
}

QByteArray encodeUtf16(const QString &text, bool bigEndian) {
    QByteArray bytes;
    bytes.reserve(2 * (text.size() + 1));
    const auto put = [&bytes, bigEndian](char16_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    };
    // The byte-order mark goes first so that parse finds the same order when the file is read
    // back.
    put(0xFEFF);
    for (const QChar c : text)
        put(c.unicode());
    return bytes;
}

} // namespace

bool IniFile::load(const QString &path) {
    // State is reset before reading, so a failed load leaves an empty file with CRLF endings and
    // UTF-8.
    Path = path;
    Lines.clear();
    reindex();
    DefaultEnding = QStringLiteral("\r\n");
    FileEncoding = Encoding::Utf8;
    QByteArray bytes;
    bool missing = false;
    Existed = ReadRegularFile(path, ConfigFileLimit, bytes, ReadError, &missing);
    // A missing file is no error and is saved as new. A file that exists but was refused keeps its
    // reason in ReadError, which makes save() refuse to overwrite it, and the reason is shown at
    // once.
    if (Existed || missing)
        ReadError.clear();
    if (Existed)
        parse(bytes);
    else if (!missing)
        dialogs().message(UnableToRead(path, ReadError));
    return Existed;
}

// Path stays empty, so save() on the result returns false.
IniFile IniFile::fromBytes(const QByteArray &bytes) {
    IniFile ini;
    ini.parse(bytes);
    return ini;
}

void IniFile::parse(const QByteArray &bytes) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        FileEncoding = Encoding::Utf8Bom;
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        text = utf8.decode(QByteArrayView(bytes).sliced(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        FileEncoding = Encoding::Utf16Le;
        text = decodeUtf16(bytes, 2, false);
    } else if (bytes.startsWith("\xFE\xFF")) {
        FileEncoding = Encoding::Utf16Be;
        text = decodeUtf16(bytes, 2, true);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        FileEncoding = Encoding::Utf8;
        if (utf8.hasError()) {
            // Not UTF-8: Latin-1 keeps every byte as it was when the file is written back.
            FileEncoding = Encoding::Latin1;
            text = QString::fromLatin1(bytes);
        }
    }

    bool endingSeen = false;
    qsizetype start = 0;
    // Lines end at CR, LF or CRLF, each line keeping its own ending. Example: a CRLF b LF c gives
    // a with CRLF, b with LF and c with none, and CRLF becomes the ending for inserted lines.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        const qsizetype endLength = (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        const QString ending = text.mid(i, endLength);
        if (!endingSeen) {
            DefaultEnding = ending;
            endingSeen = true;
        }
        addLine(text.mid(start, i - start), ending);
        i += endLength - 1;
        start = i + 1;
    }
    // Text after the last ending becomes a line with an empty ending, which insertLine fills
    // before adding a line after it.
    if (start < text.size())
        addLine(text.mid(start), QString());
    reindex();
}

void IniFile::addLine(const QString &text, const QString &ending) {
    Line line;
    line.Text = text;
    line.Ending = ending;
    classify(line);
    Lines.push_back(std::move(line));
}

void IniFile::classify(Line &line) {
    const QString t = line.Text.trimmed();
    line.LineKind = Kind::Other;
    line.Name.clear();
    line.Equals = -1;
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return;
    // A line starting with [ is a section only when a ] follows, [] included with an empty name;
    // otherwise it is Other, even when it holds =.
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.LineKind = Kind::Section;
            line.Name = t.mid(1, close - 1).trimmed();
        }
        return;
    }
    // Equals indexes the untrimmed text so readString and writeString can cut the line there; a
    // line with only spaces before its = stays Other.
    const qsizetype equals = line.Text.indexOf(u'=');
    if (equals < 0)
        return;
    const QString key = line.Text.left(equals).trimmed();
    if (key.isEmpty())
        return;
    line.LineKind = Kind::Key;
    line.Name = key;
    line.Equals = static_cast<int>(equals);
}

QByteArray IniFile::toBytes() const {
    QString text;
    for (const Line &line : Lines)
        text += line.Text + line.Ending;
    switch (FileEncoding) {
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16Le:
        return encodeUtf16(text, false);
    case Encoding::Utf16Be:
        return encodeUtf16(text, true);
    case Encoding::Latin1:
        // The lines read stay byte for byte; a written character beyond Latin-1 becomes '?'.
        return text.toLatin1();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool IniFile::save(QString *failure) const {
    QString why;
    // A file that was there but refused (too large, not a regular file) is not replaced by what was read.
    if (!ReadError.isEmpty())
        why = UnableToWrite(Path, ReadError);
    // A file with no path is never saved; links at the path are followed, so the file at their end
    // is replaced.
    const bool saved =
        !Path.isEmpty() && why.isEmpty() && ReplaceWholeFile(Path, AtALink::Follow, toBytes(), why);
    if (failure)
        *failure = why;
    return saved;
}

void IniFile::reindex() {
    SectionNames.clear();
    SectionRanges.clear();
    KeyLines.clear();
    Range *current = nullptr; // the section the lines belong to; null before the first and in a repeated one
    for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
        const Line &line = Lines[static_cast<std::size_t>(i)];
        if (line.LineKind == Kind::Section) {
            if (current)
                current->End = i;
            current = nullptr;
            const QString name = folded(line.Name);
            // A repeated header ends the section before it but starts none, so the keys under it
            // belong to no section and cannot be read or written.
            if (SectionRanges.contains(name))
                continue;
            SectionNames << line.Name;
            // current is closed and cleared before the next insert, since an insert may move the
            // hash's values; its End stays the line count unless a later header cuts it.
            current = &SectionRanges.insert(name, {i, static_cast<int>(Lines.size())}).value();
        } else if (line.LineKind == Kind::Key && current) {
            const std::pair<int, QString> key{current->Header, folded(line.Name)};
            // Only the first line of a key within a section counts; later ones are kept in the
            // file but never seen.
            if (!KeyLines.contains(key))
                KeyLines.insert(key, i);
        }
    }
}

IniFile::Range IniFile::sectionRange(const QString &section) const {
    return SectionRanges.value(folded(section));
}

int IniFile::keyLine(const QString &section, const QString &key) const {
    const Range range = sectionRange(section);
    return range.Header < 0 ? -1 : KeyLines.value({range.Header, folded(key)}, -1);
}

QStringList IniFile::sections() const {
    return SectionNames;
}

QStringList IniFile::keys(const QString &section) const {
    QStringList names;
    const Range range = sectionRange(section);
    for (int i = range.Header + 1; range.Header >= 0 && i < range.End; ++i) {
        const Line &line = Lines[static_cast<std::size_t>(i)];
        // Keys come in file order, each once, because a line counts only when it is the one
        // indexed for its name.
        if (line.LineKind == Kind::Key && KeyLines.value({range.Header, folded(line.Name)}) == i)
            names << line.Name;
    }
    return names;
}

bool IniFile::hasSection(const QString &section) const {
    return SectionRanges.contains(folded(section));
}

bool IniFile::hasKey(const QString &section, const QString &key) const {
    return keyLine(section, key) >= 0;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const {
    const int at = keyLine(section, key);
    if (at < 0)
        return def;
    const Line &line = Lines[static_cast<std::size_t>(at)];
    // The value is everything after the first =, trimmed; Port = 8080 gives 8080.
    return line.Text.mid(line.Equals + 1).trimmed();
}

int IniFile::readInt(const QString &section, const QString &key, int def) const {
    bool ok = false;
    // Base 10 only, so an empty value or one like 0x10 gives def.
    const int value = readString(section, key).toInt(&ok, 10);
    return ok ? value : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    const int at = keyLine(section, key);
    if (at >= 0) {
        Line &line = Lines[static_cast<std::size_t>(at)];
        qsizetype valueStart = line.Equals + 1;
        while (valueStart < line.Text.size() && line.Text[valueStart].isSpace())
            ++valueStart;
        // The spacing after = is kept, so Port = 80 becomes Port = 8080; with only spaces after =,
        // they are dropped and the value follows = directly.
        if (valueStart == line.Text.size())
            valueStart = line.Equals + 1;
        line.Text = line.Text.left(valueStart) + clean;
        return;
    }
    const QString newLine = key + QLatin1Char('=') + clean;
    const Range range = sectionRange(section);
    if (range.Header < 0) {
        insertLine(static_cast<int>(Lines.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(static_cast<int>(Lines.size()), newLine);
        return;
    }
    // After the section's last non-blank line, so blank lines that part it from the next one stay below.
    int after = range.End - 1;
    while (after > range.Header && Lines[static_cast<std::size_t>(after)].Text.trimmed().isEmpty())
        --after;
    insertLine(after + 1, newLine);
}

void IniFile::writeInt(const QString &section, const QString &key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::insertLine(int at, const QString &text) {
    // A last line without an ending gets the default one first, or the new line would join it when
    // written.
    if (at > 0 && Lines[static_cast<std::size_t>(at - 1)].Ending.isEmpty())
        Lines[static_cast<std::size_t>(at - 1)].Ending = DefaultEnding;
    Line line;
    line.Text = text;
    line.Ending = DefaultEnding;
    classify(line);
    Lines.insert(Lines.begin() + at, std::move(line));
    reindex();
}

} // namespace hvn
