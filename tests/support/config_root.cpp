/*
 * Gives tests a temporary program folder that they fill file by file. Every writer goes through
 * writeFile, which resolves a path relative to the root and creates any missing parent folders.
 * The profile and language table live at fixed paths under profile/.
 */
#include "tests/support/config_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hvn::test {

TempConfigRoot::TempConfigRoot() {
    // The folder and everything written into it are deleted when the root is destroyed.
    Dir.setAutoRemove(true);
}

QString TempConfigRoot::filePath(const QString &relative) const {
    return QDir(Dir.path()).filePath(relative);
}

bool TempConfigRoot::writeFile(const QString &relative, const QByteArray &bytes) {
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    // True only if the file opened and every byte was written; a short write returns false.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString TempConfigRoot::profilePath() const {
    return filePath(QStringLiteral("profile/PreviousSet.VIZ"));
}

void TempConfigRoot::writeProfile(const QStringList &lines) {
    // Each line, the last included, ends in CRLF: {"a","b"} becomes "a\r\nb\r\n".
    writeFile(QStringLiteral("profile/PreviousSet.VIZ"),
              (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
}

QString TempConfigRoot::readProfile() const {
    QFile f(profilePath());
    // A profile that cannot be opened, such as one never written, reads as an empty string.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TempConfigRoot::writeLangTable(const QStringList &rows) {
    const QString text = rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // After the FF FE mark, each UTF-16 code unit is written low byte first: 'A' (0x0041) becomes
    // 41 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    writeFile(QStringLiteral("profile/LangTable.VIZ"), bytes);
}

void TempConfigRoot::addModeFolder(const QString &name, bool withOptionFile) {
    QDir(Dir.path()).mkpath(name);
    if (withOptionFile)
        writeFile(name + QStringLiteral("/MonitorSet.VIZ"), QByteArray("[Option]\r\n"));
}

} // namespace hvn::test
