#pragma once
// One offscreen main window for the fuzz targets of the window side, built once per process, and a
// folder where the fuzz bytes become the file the window reads.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace hvn::fuzz {

inline void check(bool ok) {
    if (!ok)
        std::abort();
}

inline QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}

// A dialog would wait for a click that never comes; what it said is dropped after each input.
inline ScriptedDialogs &answers() {
    static ScriptedDialogs scripted;
    return scripted;
}

inline TForm_Main &window() {
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    static TForm_Main *form = [] {
        setDialogs(&answers());
        return new TForm_Main(folder().path());
    }();
    (void)app;
    return *form;
}

// Writes the bytes to relative (below the folder) and returns the full path.
inline QString writeFile(const QString &relative, const std::uint8_t *data, std::size_t size) {
    const QString path = folder().filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
          static_cast<qint64>(size));
    return path;
}

} // namespace hvn::fuzz

// Fontconfig keeps its cache for the life of the process; that is not ours to free.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
