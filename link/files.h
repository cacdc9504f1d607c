#pragma once
#include <QString>

namespace hvn {

// Creates the folder (one level; its parent must exist) when it does not exist. Always 0: a failure
// shows when a file in the folder cannot be opened.
int EnsureFolder(const QString &path);

} // namespace hvn
