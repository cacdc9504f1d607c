/*
 * Splits lines into CSV-like fields, streams text files line by line with encoding detection and a
 * size limit, and quotes dump fields so that they split back unchanged. DumpField and
 * SplitCsvFields share isBlank as their one rule for which characters part fields, which keeps the
 * round trip exact. ReadTextLines is ForEachTextLine collecting every line into a list.
 */
#include "logging/text_fields.h"

#include "platform/file_io.h"

#include <QFile>
#include <QStringDecoder>
#include <optional>

namespace hvn {

namespace {

// Covers space, tab and every other control character up to code 32.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

qsizetype skipBlanks(const QString &s, qsizetype i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

// The quoted field starting at s[i] (the opening quote); i ends behind the closing quote.
QString quotedField(const QString &s, qsizetype &i) {
    QString field;
    ++i;
    while (i < s.size()) {
        if (s[i] != u'"') {
            field += s[i++];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
        }
        ++i;
        break;
    }
    return field;
}

// Stops at a blank or a comma; a double quote met inside a plain field is kept as it is.
QString plainField(const QString &s, qsizetype &i) {
    const qsizetype start = i;
    while (i < s.size() && !isBlank(s[i]) && s[i] != u',')
        ++i;
    return s.mid(start, i - start);
}

} // namespace

// Blanks alone also part fields, so "a b" gives ["a","b"]; "a,,b" gives ["a","","b"] because
// plainField returns empty at the second comma; "a," gives ["a",""] but "a, " gives only ["a"].
QStringList SplitCsvFields(const QString &line) {
    QStringList fields;
    qsizetype i = skipBlanks(line, 0);
    if (i >= line.size())
        return fields;
    for (;;) {
        fields << (line[i] == u'"' ? quotedField(line, i) : plainField(line, i));
        i = skipBlanks(line, i);
        if (i >= line.size())
            return fields;
        if (line[i] != u',')
            continue;
        if (i == line.size() - 1) {
            fields << QString();
            return fields;
        }
        i = skipBlanks(line, i + 1);
        if (i >= line.size())
            return fields;
    }
}

// The byte-order mark is looked for only in the first chunk, and the size limit is counted again
// over the bytes actually read, chunk by chunk.
bool ForEachTextLine(const QString &path, qint64 limit, const std::function<bool(const QString &, int)> &take,
                     QString &reason) {
    QFile file;
    if (!OpenRegularFile(file, path, limit, reason))
        return false;
    constexpr qint64 Chunk = 64 * 1024;
    QByteArray bytes = file.read(Chunk);
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    // The decoder drops a leading byte-order mark of its own encoding.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString line;
    int number = 1;
    bool afterCr = false;
    qint64 total = 0;
    while (!bytes.isEmpty()) {
        total += bytes.size();
        if (total > limit) {
            reason = QStringLiteral("larger than its limit of %1 MiB").arg(limit / MiB);
            return false;
        }
        // The decoder keeps its state between calls, so a multi-byte character split across two
        // chunks still decodes as one.
        const QString text = decoder.decode(bytes);
        for (const QChar c : text) {
            // afterCr survives chunk boundaries, so a CRLF split between chunks ends one line;
            // "a\r\n\r\nb" gives "a", "" and "b".
            if (c == u'\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == u'\r';
            if (c == u'\r' || c == u'\n') {
                // Stopping by take is not an error: the function reports success.
                if (!take(line, number++))
                    return true;
                line.clear();
                continue;
            }
            if (c.unicode() == 0) {
                reason = QStringLiteral("NUL byte in line %1").arg(number);
                return false;
            }
            line += c;
        }
        bytes = file.read(Chunk);
    }
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    // A last line without a line end is still handed over, while a file ending in a line end adds
    // no empty line; take's answer no longer matters here.
    if (!line.isEmpty())
        take(line, number);
    return true;
}

// lines is replaced only when the whole file was read.
bool ReadTextLines(const QString &path, qint64 limit, QStringList &lines, QString &reason) {
    QStringList read;
    if (!ForEachTextLine(
            path, limit,
            [&read](const QString &line, int) {
                read << line;
                return true;
            },
            reason))
        return false;
    lines = std::move(read);
    return true;
}

// Example: a"b becomes "a""b" (with the outer quotes); text without a blank, comma or quote is
// returned as it is.
QString DumpField(const QString &text) {
    bool quote = false;
    for (QChar c : text)
        quote = quote || isBlank(c) || c == u',' || c == u'"';
    if (!quote)
        return text;
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace hvn
