#include "mainwindow/mode_folders.h"
#include "layout/option_file.h"

#include "mainwindow/form_main.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace hvn {

namespace {
// Stands in for "exactly the directory attribute": a plain, visible, writable folder.
bool plainFolder(const QFileInfo &fi) {
    return fi.isDir() && !fi.isSymLink() && !fi.isHidden() && !fi.fileName().startsWith(QLatin1Char('.')) &&
           (fi.permissions() & QFileDevice::WriteOwner);
}
} // namespace

void ListMonitorModeFolders(const QString &root, std::array<QString, MaxModeFolders> &names) {
    names.fill(QString());
    const QDir dir(root);
    if (!dir.exists() || !dir.isReadable()) {
        dialogs().message(QStringLiteral("Load Directory of Config Error"));
        return;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                          QDir::Name | QDir::IgnoreCase);
    const QString optionFile = QStringLiteral("MonitorSet") + QLatin1String(ConfigFileExtension);
    int stored = 0;
    QStringList notFiles;
    for (const QFileInfo &fi : entries) {
        if (!plainFolder(fi))
            continue;
        if (stored == MaxModeFolders)
            break;
        const QFileInfo option(QDir(fi.absoluteFilePath()).filePath(optionFile));
        if (option.isFile())
            names[stored++] = fi.fileName();
        else if (option.exists())
            notFiles << QDir::toNativeSeparators(option.absoluteFilePath());
    }
    // A folder that looks like a mode but cannot be one is named, so the user knows why it is missing.
    if (!notFiles.isEmpty())
        dialogs().message(QStringLiteral("Unable to read ") + notFiles.join(QStringLiteral(", ")) +
                          QStringLiteral(": not a file; the mode is left out of the list."));
}

} // namespace hvn
