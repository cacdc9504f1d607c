#pragma once
// What the device link needs of the window that owns it. The default does nothing, so the link runs
// without a window (tests, the simulator's own checks, the upgrade tool).
#include <QString>

namespace hvn {

// The status bar panels the link writes to.
enum LinkStatusPanels : int {
    StatusId = 0,
    StatusBaud = 1,
    StatusTcpError = 1, // over TCP the baud panel is free
    StatusTxCount = 3,
    StatusPort = 4,
    StatusCounters = 5,
    StatusRssi = 9,
    StatusSnr = 10
};

class LinkHost {
public:
    virtual ~LinkHost() = default;
    // Status bar panel n (counted from 0).
    virtual void setStatusText(int, const QString &) {}
    // A status panel that shows what the device gave: the window shows it no longer once the device is
    // no longer shown.
    virtual void showReadStatus(int panel, const QString &text) { setStatusText(panel, text); }
    // True while the communication log's panel is at least 50 pixels high.
    virtual bool frameLogShown() const { return false; }
    // One line into the communication log (List_Event) through AppendLogLine.
    virtual void appendLogLine(const QString &) {}
    // Every blue value label shows "??" in red.
    virtual void markValuesStale() {}
    // Every red value label shows "??" in blue.
    virtual void markValuesRecovered() {}
    // The slave ID a command queued now is for (the device chosen in the tree, or the one whose choice
    // waits to take effect); -1 when commands follow whatever is addressed when they run.
    virtual int commandTarget() const { return -1; }
    // True while a connection is open: a command queued now can reach a device. Without a window the link
    // is used as its owner opened it.
    virtual bool connectionOpen() const { return true; }
    // A request could not go out or come back: the line is gone. Told before anything reports the failure.
    virtual void lineLost() {}
};

} // namespace hvn
