#pragma once
// A throw-away program folder that doubles as configuration root: profile, language table and
// monitor-mode folders written as the tests need them.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace hvn::test {

class TempConfigRoot {
public:
    TempConfigRoot();
    // The folder, without a closing separator.
    QString path() const { return Dir.path(); }
    QString filePath(const QString &relative) const;

    // profile/PreviousSet.VIZ as UTF-8 text (lines joined with CRLF).
    void writeProfile(const QStringList &lines);
    QString readProfile() const;
    QString profilePath() const;
    // profile/LangTable.VIZ: rows of TAB-separated cells, UTF-16 LE with byte-order mark, CRLF.
    void writeLangTable(const QStringList &rows);
    // A folder directly under the root, with an (empty) option file MonitorSet.VIZ unless told not to.
    void addModeFolder(const QString &name, bool withOptionFile = true);
    // A file under the root, its folders made: whether it was written whole.
    bool writeFile(const QString &relative, const QByteArray &bytes);

private:
    QTemporaryDir Dir;
};

} // namespace hvn::test
