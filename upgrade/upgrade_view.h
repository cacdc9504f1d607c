#pragma once
// What the upgrade procedures show besides their log lines and status panels: the progress bar and the
// cells of the device list. The default shows nothing, so a procedure runs without a page.
#include <QString>

namespace hvn {

class UpgradeView {
public:
    virtual ~UpgradeView() = default;
    // ProgressBar, 0 to 100.
    virtual void setProgress(int) {}
    // Grid_Dev: the cell in this column of device id's row.
    virtual void setDeviceCell(int, int, const QString &) {}
};

} // namespace hvn
