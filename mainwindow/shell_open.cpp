/*
 * Opens a path through a replaceable function kept in a function-local static, falling back to Qt
 * desktop services; ScopedShellOpen swaps one in and restores the earlier one when destroyed.
 */
#include "mainwindow/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace hvn {

namespace {
ShellOpenFn &current() {
    static ShellOpenFn fn;
    return fn;
}
} // namespace

bool ShellOpen(const QString &path) {
    if (current())
        return current()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SetShellOpen(ShellOpenFn fn) {
    current() = std::move(fn);
}

ScopedShellOpen::ScopedShellOpen(ShellOpenFn fn) : Previous(current()) {
    current() = std::move(fn);
}

ScopedShellOpen::~ScopedShellOpen() {
    current() = std::move(Previous);
}

} // namespace hvn
