#pragma once
// The data logging and setting-file tools of the top bar: the data log, the register dump (420), the
// setting-file apply (421), the on-site record (440) and the quarter-hour export (808).
#include "panels/page_env.h"

#include <QObject>
#include <QPixmap>
#include <cstdint>
#include <functional>

namespace hvn {

class DataLog;
class PageWindow;
struct DeviceList;

// What the tools need of the window.
struct LoggingHost {
    PageWindow *Window = nullptr;
    PageEnv Env;
    std::function<QString()> ProgramDir;
    std::uint8_t *StopFlag = nullptr;
    std::uint8_t *DataLoggingActive = nullptr;
    const DeviceList *Devices = nullptr;
    std::function<void(int code, std::function<int()> run)> RegisterCommand;
    // Runs the function for every listed device with its ID and speed set, stops at the first 1, restores
    // the selected device; 1 when it stopped.
    std::function<int(const std::function<int()> &perDevice)> EachDevice;
    std::function<void()> ShowWait;
    std::function<void()> CloseWait;
    // A line of progress in the wait window.
    std::function<void(const QString &)> WaitText;
    // A line status panel n's tooltip keeps; empty takes it away.
    std::function<void(int, const QString &)> StatusNote;
    // The device whose values the page shows (255 over TCP).
    std::function<int()> ShownDevice;
};

class LoggingTools : public QObject {
    Q_OBJECT
public:
    LoggingTools(LoggingHost host, QObject *parent);

    int SaveGridSettings();
    int ApplyGridSettings();
    int WriteOnSiteRepair();
    int ExportQuarterLog();

    DataLog *dataLog() const { return Log; }

private:
    void queueWithAccess(int code);
    // With no device listed, says so with what did not happen; a command that walks the list stops.
    bool noDevice(const QString &consequence) const;
    QString labelText(const QString &name) const;
    void hookQuarterLogHover();

    LoggingHost H;
    DataLog *Log;
    QPixmap QuarterLogPicture;
};

// Creates the tools on the window (the window owns them), wires the pictures and registers the commands.
LoggingTools *InstallLogging(LoggingHost host);

} // namespace hvn
