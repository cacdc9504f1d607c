#pragma once
// Opening a file with the desktop's default application; tests put a recorder in its place.
#include <QString>
#include <functional>

namespace hvn {

using ShellOpenFn = std::function<bool(const QString &path)>;

// Opens path with the default application (QDesktopServices); false when nothing could open it.
bool ShellOpen(const QString &path);
void SetShellOpen(ShellOpenFn fn);

class ScopedShellOpen {
public:
    explicit ScopedShellOpen(ShellOpenFn fn);
    ~ScopedShellOpen();
    ScopedShellOpen(const ScopedShellOpen &) = delete;
    ScopedShellOpen &operator=(const ScopedShellOpen &) = delete;

private:
    ShellOpenFn Previous;
};

} // namespace hvn
