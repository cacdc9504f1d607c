#pragma once
// A programming run started by the Upgrade button: over the RS-485 line every selected device with the
// procedure its bootloader calls for, then the devices' internal process, the settling and the version
// check; a BIN image onto device 1; over TCP the Wi-Fi procedure up to three times. Every run ends with
// its timing lines, the result dialog and the saved log.
#include "link/line_sink.h"
#include "upgrade/hex_image.h"
#include "upgrade/message_form.h"
#include "upgrade/upgrade_tool.h"
#include "upgrade/upgrade_view.h"

#include <ctime>
#include <functional>

namespace hvn {

class Dialogs;

// What a run needs of the page; empty functions do nothing.
struct UpgradeRunHost {
    std::function<void(UpgradeOutcome)> ShowResult;
    // Saves the log; returns the error text, empty when saved.
    std::function<QString()> SaveLog;
    std::function<void(bool)> EnableStart;
    // FillDeviceGrid and a repaint.
    std::function<void()> RefillGrid;
};

class UpgradeRun {
public:
    static constexpr int Attempts = 3;
    static constexpr int AttemptDelayStepMs = 20;
    static constexpr int LeastImageBytes = 1000;
    static constexpr int ProgressQueries = 400;
    static constexpr int VersionTries = 20;
    static constexpr int WifiRuns = 3;

    UpgradeRun(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
               UpgradeRunHost host, Dialogs &dialogs, double waitScale = 1.0);

    // The click: Combo_Delay's text, the loaded file's name and the link's transport pick the run. The
    // outcome shown, or -1 when nothing ran.
    int Btn_UpgradeStartClick(const QString &delayText, const QString &imagePath);
    int RunUpgrade();
    int RunBinUpgrade();
    int RunWifiRun();
    // 0 when the device reports the target version (major x 100 + minor) for the processor.
    int CheckSoftwareVersion(int id, int target, int processor);

private:
    int ownsNoDevice() const;
    void begin();
    // Internal process, settling, version check; the outcome so far goes in and comes out.
    UpgradeOutcome afterProgramming(UpgradeOutcome outcome);
    int waitInternalProcess();
    // Logs every device still selected and not programmed; true when there is one.
    bool leftUnprogrammed();
    bool anyProgrammed() const;
    UpgradeOutcome finish(UpgradeOutcome outcome, bool serial);
    bool stopRequested() const { return Tool.StopRequested != 0; }
    // The stop after the window's pending events ran: a close asked during the last wait counts.
    bool stopAsked();
    void settle(int ms);
    void status(int panel, const QString &text);

    upgradeTool &Tool;
    const HexImage &Image;
    LineSink &Log;
    UpgradeView &View;
    UpgradeRunHost Host;
    Dialogs &Boxes;
    RunWaits Waits;
    std::time_t Started = 0;
};

} // namespace hvn
