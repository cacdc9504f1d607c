/*
 * Creates a missing folder and ignores whether the creation worked.
 */
#include "link/files.h"

#include <QDir>
#include <QFileInfo>

namespace hvn {

int EnsureFolder(const QString &path) {
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        QDir().mkdir(path);
    return 0;
}

} // namespace hvn
