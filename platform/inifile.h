#pragma once
// Our own INI file: sections and keys are found regardless of case, a value is replaced in its own
// line, every other line (comments, unknown sections and keys, blank lines) is kept as it was, new keys
// go to the end of their section and new sections to the end of the file. The file keeps its encoding
// (UTF-8, UTF-8 or UTF-16 LE/BE with BOM, or Latin-1 when the bytes are not UTF-8) and each line keeps
// its line end; new lines take the file's first line end (CRLF for a file without one).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace hvn {

class IniFile {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Latin1 };

    IniFile() = default;
    // Reads the file; a missing one gives an empty file that save() creates. One that exists but is not a
    // regular file within the configuration limit, or cannot be read, is reported and never saved over.
    explicit IniFile(const QString &path) { load(path); }
    // True when the file was there and could be read.
    bool load(const QString &path);
    static IniFile fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
    // Writes the whole file to a temporary file beside it and renames that over the old one; a file kept
    // through a link is saved where the link leads, and one the user may not write is refused. On failure
    // the old file stays whole, the result is false and failure says "Unable to write to <file>: <reason>".
    bool save(QString *failure = nullptr) const;

    bool existed() const { return Existed; }
    // Why an existing file was not read (empty when it was read or is missing).
    const QString &readError() const { return ReadError; }
    const QString &path() const { return Path; }
    Encoding encoding() const { return FileEncoding; }

    // Names as written in the file, first spelling of each, in file order.
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;

    // The value with surrounding blanks removed; def when the key is missing.
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // def when the key is missing or its value is not a decimal integer.
    int readInt(const QString &section, const QString &key, int def = 0) const;
    // Line breaks inside a value become blanks, so a value can never start a new line or section.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QString Text;
        QString Ending;
        Kind LineKind = Kind::Other;
        QString Name;    // section name or key, trimmed
        int Equals = -1; // position of '=' in a key line
    };
    struct Range {
        int Header = -1; // line of the section header, -1 when the section is missing
        int End = 0;     // one past the section's last line
    };
    void parse(const QByteArray &bytes);
    void addLine(const QString &text, const QString &ending);
    static void classify(Line &line);
    void reindex();
    Range sectionRange(const QString &section) const;
    int keyLine(const QString &section, const QString &key) const;
    void insertLine(int at, const QString &text);

    std::vector<Line> Lines;
    // Where each name is first found, so a lookup costs the same however large the file is.
    QStringList SectionNames;                     // first spelling, file order
    QHash<QString, Range> SectionRanges;          // case-folded name -> first section of that name
    QHash<std::pair<int, QString>, int> KeyLines; // (header line, case-folded key) -> first key line
    QString Path;
    QString DefaultEnding = QStringLiteral("\r\n");
    Encoding FileEncoding = Encoding::Utf8;
    bool Existed = false;
    QString ReadError;
};

} // namespace hvn
