#pragma once
// The monitor modes: folders directly under the configuration root that hold the option file.
#include <QString>
#include <array>

namespace hvn {

constexpr int MaxModeFolders = 20;

// Fills names (all 20 emptied first) with the mode folders under root, sorted by name without regard to
// case: plain folders (neither hidden nor read-only, not links) holding "MonitorSet.VIZ", at most 20.
// A root that cannot be listed leaves every entry empty. A folder whose "MonitorSet.VIZ" exists but is no
// file (a folder of that name) is left out and named in a message.
void ListMonitorModeFolders(const QString &root, std::array<QString, MaxModeFolders> &names);

} // namespace hvn
