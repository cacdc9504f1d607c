/*
 * Drives a programming run from the Upgrade click: Btn_UpgradeStartClick picks the serial HEX,
 * serial BIN or TCP path from the file name and the link's transport, and each path opens with
 * begin and closes with finish. Both serial paths pass their outcome through afterProgramming,
 * which waits on the devices' internal process where the processor needs it, lets them settle and
 * reads back each programmed device's software version. The procedures share state only through
 * the Tool tables (Selected, StepOk, Programmed, StopRequested), and stopAsked handles pending
 * events before it reads the stop flag.
 */
#include "upgrade/upgrade_run.h"

#include "link/convert.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "upgrade/boot_exchange.h"
#include "upgrade/broadcast_procedures.h"
#include "upgrade/device_procedure.h"
#include "upgrade/upgrade_log.h"
#include "upgrade/wifi_upgrade.h"

#include <algorithm>
#include <cmath>

namespace hvn {

namespace {

// The wait before the next boot-procedure attempt after one fails; the V02 attempts follow each
// other with no wait.
constexpr int AfterBootFailureMs = 20000;
constexpr int BetweenProgressQueriesMs = 3000;
constexpr int SettlingRounds = 3;
constexpr int SettlingMs = 5000;
constexpr int WifiRetryMs = 2000;
constexpr int VersionBeforeWriteMs = 50;
constexpr int VersionBeforeReadMs = 200;
constexpr int VersionAfterMissMs = 300;
// CheckSoftwareVersion tries baud codes 0 to 3 in turn, one per try.
constexpr int BaudCodes = 4;
constexpr int ProgressPanel = 8;
constexpr std::uint8_t SwReplyLength = 4;

const QString StartLine = QStringLiteral(
    "||-----------------------------------------Programming Begin---------------------------------------||");

// Processors 8 to 11 get the progress queries of waitInternalProcess before the settling rounds.
bool waitsForInternalProcess(int processor) {
    return processor >= 8 && processor <= 11;
}

} // namespace

UpgradeRun::UpgradeRun(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
                       UpgradeRunHost host, Dialogs &dialogs, double waitScale)
    : Tool(tool), Image(image), Log(log), View(view), Host(std::move(host)), Boxes(dialogs),
      Waits(tool, waitScale) {}

bool UpgradeRun::stopAsked() {
    appClock().processEvents();
    return stopRequested();
}

void UpgradeRun::settle(int ms) {
    Waits.Wait(ms);
    appClock().processEvents();
}

void UpgradeRun::status(int panel, const QString &text) {
    if (Tool.Link)
        Tool.Link->host().setStatusText(panel, text);
}

int UpgradeRun::Btn_UpgradeStartClick(const QString &delayText, const QString &imagePath) {
    // The delay picked in Combo_Delay is the base that each attempt adds its step to.
    Tool.Meta.BaseDelay = SafeStrToInt(delayText);
    // With no link there is no transport, so nothing runs and -1 comes back.
    const int transport = Tool.Link ? Tool.Link->TransportMode : TransportNone;
    // A BIN image is programmed on the serial line only, and its run stands on its own.
    if (IsBinFileName(imagePath))
        return transport == TransportSerial ? RunBinUpgrade() : -1;
    if (transport == TransportSerial)
        return RunUpgrade();
    if (transport == TransportTcp)
        return RunWifiRun();
    return -1;
}

// Only IDs 1 to 253 count, so slot 0 never makes a selection; 1 means no device is ticked.
int UpgradeRun::ownsNoDevice() const {
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id)
        if (Tool.Selected[static_cast<std::size_t>(id)])
            return 0;
    return 1;
}

// Started is what finish measures the Total Time line from.
void UpgradeRun::begin() {
    if (Host.EnableStart)
        Host.EnableStart(false);
    Tool.LastDoneId = 0;
    Started = appClock().wallTime();
    LogLine(Log, StartLine);
    LogLine(Log, QStringLiteral("Start Time: ") + ClockText(Started));
}

int UpgradeRun::RunUpgrade() {
    // Either image half of at least 1000 bytes counts as a loaded image; only when both are
    // shorter is the run refused.
    if (Tool.Meta.Length10 < LeastImageBytes && Tool.Meta.Length20 < LeastImageBytes) {
        Boxes.message(QStringLiteral("Please Load Hex File First"));
        return -1;
    }
    if (ownsNoDevice()) {
        Boxes.message(QStringLiteral("Please Select least one inverter"));
        return -1;
    }
    begin();
    UpgradeOutcome outcome = UpgradeOutcome::Completed;
    UpgradeProcedure device(Tool, Image, Log, View, Waits.Scale);
    // A stop keeps a procedure from starting; the devices it would have programmed are reported below as
    // not programmed, and one with nothing to program fails nothing.
    const auto attempts = [&](const std::function<int()> &run, int waitAfterFailure) {
        // A stop before the procedure starts returns true without a try, so the run goes on until
        // leftUnprogrammed turns the untouched devices into Failed.
        if (stopAsked())
            return true;
        for (int a = 0; a < Attempts && !stopAsked(); ++a) {
            // Each attempt lengthens the frame delay by 20 ms: a base of 100 gives 100, 120 and
            // 140 ms.
            Tool.Meta.Delay = Tool.Meta.BaseDelay + AttemptDelayStepMs * a;
            if (run() == 0)
                return true;
            LogLineRed(Log, QStringLiteral("Procedure Fail"));
            // A stopped run has no next attempt to wait for, and a stop during the wait ends it.
            if (stopAsked() || Waits.WaitUnlessStopped(waitAfterFailure))
                return false;
        }
        return false;
    };
    // The V02 procedure runs only when the boot procedure passed; a failure of either skips the
    // broadcast.
    if (!attempts([&] { return device.RunBootProcedure(); }, AfterBootFailureMs) ||
        !attempts([&] { return device.RunV02Procedure(); }, 0))
        outcome = UpgradeOutcome::Failed;

    if (outcome != UpgradeOutcome::Failed) {
        BroadcastProcedure broadcast(Tool, Image, Log, View, &Boxes, Waits.Scale);
        bool left = false;
        // The V03 broadcast repeats while a selected device still has StepOk 0 after a pass; a
        // nonzero return ends it at once as Failed.
        for (int a = 0; a < Attempts && !stopAsked(); ++a) {
            Tool.Meta.Delay = Tool.Meta.BaseDelay + AttemptDelayStepMs * a;
            if (broadcast.RunV03Procedure() != 0) {
                LogLineRed(Log, QStringLiteral("Procedure Stop"));
                outcome = UpgradeOutcome::Failed;
                break;
            }
            // Reset each pass, so only the latest pass's StepOk values decide whether another pass
            // runs.
            left = false;
            for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
                const auto i = static_cast<std::size_t>(id);
                left = left || (Tool.Selected[i] && Tool.StepOk[i] == 0);
            }
            if (!left)
                break;
        }
        // Devices still unfinished after the last pass, or after the pass a stop cut the loop at,
        // fail the run.
        if (left)
            outcome = UpgradeOutcome::Failed;
    }
    // A device chosen for this run that no procedure finished (a bootloader below version 2, say) is never
    // reported as done.
    if (leftUnprogrammed())
        outcome = UpgradeOutcome::Failed;
    return static_cast<int>(finish(afterProgramming(outcome), true));
}

int UpgradeRun::RunBinUpgrade() {
    begin();
    BroadcastProcedure broadcast(Tool, Image, Log, View, &Boxes, Waits.Scale);
    UpgradeOutcome outcome = UpgradeOutcome::Completed;
    if (broadcast.RunBinProcedure() != 0) {
        LogLineRed(Log, QStringLiteral("Procedure Stop"));
        outcome = UpgradeOutcome::Failed;
    } else if (!Tool.Programmed[BroadcastProcedure::BinDeviceId]) {
        // The steps pass over a device that missed one; it was never given the image.
        LogLineRed(Log, QStringLiteral("   ID%1: Not Programmed").arg(BroadcastProcedure::BinDeviceId));
        outcome = UpgradeOutcome::Failed;
    }
    return static_cast<int>(finish(afterProgramming(outcome), true));
}

int UpgradeRun::RunWifiRun() {
    begin();
    int result = 1;
    // result starts at 1 so the first try runs; a stop before it leaves result 1 and the run
    // Failed.
    for (int run = 0; run < WifiRuns && result != 0 && !stopAsked(); ++run) {
        result = WifiUpgrade(Tool, Image, Log, View, Waits.Scale).RunWifiUpgrade();
        if (result == 0 || stopAsked())
            break;
        LogLine(Log, QStringLiteral("Retry..."));
        // The 2-second pause before the next try ends early on a stop, which the loop condition
        // then sees.
        Waits.WaitUnlessStopped(WifiRetryMs);
    }
    // The Wi-Fi run skips afterProgramming and passes serial false, so the device grid is not
    // refilled.
    return static_cast<int>(finish(result == 0 ? UpgradeOutcome::Completed : UpgradeOutcome::Failed, false));
}

UpgradeOutcome UpgradeRun::afterProgramming(UpgradeOutcome outcome) {
    // A stop asked after a device's last block has gone out leaves that device to finish on its own and to
    // its version check; the devices the stop kept from their image keep the run Failed.
    const bool failed = outcome == UpgradeOutcome::Failed;
    // A failed run skips the checks unless a stop was asked and some device was programmed; those
    // devices are still waited for and checked, but the result stays Failed.
    if (failed && !(stopRequested() && anyProgrammed()))
        return UpgradeOutcome::Failed;
    if (waitsForInternalProcess(Tool.Meta.Processor) && waitInternalProcess() != 0) {
        LogLineRed(Log, QStringLiteral("Procedure Stop"));
        return UpgradeOutcome::Failed;
    }
    // Three rounds of 5 seconds, 15 seconds at scale 1, with the window's events handled after
    // each.
    for (int k = 0; k < SettlingRounds; ++k)
        settle(SettlingMs);
    // SwMajor 3 and SwMinor 7 give a target of 307.
    const int target = Tool.Meta.SwMajor * 100 + Tool.Meta.SwMinor;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        if (Tool.Programmed[static_cast<std::size_t>(id)] != 1)
            continue;
        // The first device whose check fails ends the loop, and the devices after it are not
        // checked: a completed run becomes Uncertain, a failed one stays Failed.
        if (CheckSoftwareVersion(id, target, Tool.Meta.Processor) != 0)
            return failed ? UpgradeOutcome::Failed : UpgradeOutcome::Uncertain;
    }
    return outcome;
}

bool UpgradeRun::anyProgrammed() const {
    // begin() + 1 skips slot 0; only the value 1 counts as programmed.
    return std::any_of(Tool.Programmed.begin() + 1, Tool.Programmed.end(),
                       [](std::uint8_t p) { return p == 1; });
}

int UpgradeRun::waitInternalProcess() {
    LogLine(Log, QStringLiteral("Waiting for Internal Process"));
    BroadcastProcedure broadcast(Tool, Image, Log, View, &Boxes, Waits.Scale);
    // Up to 400 queries 3 seconds apart, about 20 minutes at scale 1; running out without 100%
    // still returns 0, and only a read error stops the run.
    for (int q = 0; q < ProgressQueries; ++q) {
        int progress = 0;
        if (broadcast.ReadProgress(progress) != 0)
            return 1;
        View.setProgress(progress);
        status(ProgressPanel, QStringLiteral("Processing: %1%").arg(progress));
        if (progress == 100)
            return 0;
        Waits.Wait(BetweenProgressQueriesMs);
    }
    return 0;
}

int UpgradeRun::CheckSoftwareVersion(int id, int target, int processor) {
    BootSession session(Tool, Log, Waits.Scale);
    // The frame goes to the low byte of the ID and carries the processor number as its one data
    // byte.
    const BootFrame frame = BootFrame::Make(static_cast<std::uint16_t>(id & 0xFF), BootCommand::ReadSwVersion,
                                            {static_cast<std::uint8_t>(processor)});
    // Over the 20 tries each of the four baud codes is used five times.
    for (int k = 0; k < VersionTries; ++k) {
        // The device may come back at another rate than it had before.
        if (Tool.Link)
            Tool.Link->SetBaudCode(k % BaudCodes);
        session.Build(frame);
        session.Waits.Wait(VersionBeforeWriteMs);
        // A write or read error ends the check at once, without the remaining tries.
        if (session.Write() != 0)
            return 1;
        session.Waits.Wait(VersionBeforeReadMs);
        if (session.Read() != 0)
            return 1;
        const std::optional<BootReply> reply =
            AcceptAtStart(session.Rx(), session.RxCount(), id, SwReplyLength,
                          static_cast<std::uint8_t>(BootCommand::ReadSwVersion));
        // The reply data hold the processor, the minor and the major: major 3 and minor 7 match
        // target 307. Only a match is stored in SwVersions; a miss waits 300 ms and tries again.
        if (reply && reply->Data[0] == processor && reply->Data[2] * 100 + reply->Data[1] == target) {
            Tool.SwVersions[static_cast<std::size_t>(id)][static_cast<std::size_t>(processor)] = {
                reply->Data[2], reply->Data[1]};
            return 0;
        }
        session.Waits.Wait(VersionAfterMissMs);
        appClock().processEvents();
    }
    LogLineRed(Log, QStringLiteral("   ID%1: Check SV Error").arg(id));
    return 1;
}

bool UpgradeRun::leftUnprogrammed() {
    bool left = false;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const auto i = static_cast<std::size_t>(id);
        // Any nonzero Programmed value skips the device here, while anyProgrammed counts only 1.
        if (!Tool.Selected[i] || Tool.Programmed[i])
            continue;
        LogLineRed(Log, QStringLiteral("   ID%1: Not Programmed").arg(id));
        left = true;
    }
    return left;
}

UpgradeOutcome UpgradeRun::finish(UpgradeOutcome outcome, bool serial) {
    // Only serial runs refill the grid, so its rows show the modes and versions this run read.
    if (serial && Host.RefillGrid)
        Host.RefillGrid();
    const std::time_t ended = appClock().wallTime();
    LogLine(Log, QStringLiteral("End Time: ") + ClockText(ended));
    LogLine(Log, QStringLiteral("Total Time: %1 S").arg(TotalRunSeconds(Started, ended)));
    // The log is saved first, so the result can say where it went.
    const QString error = Host.SaveLog ? Host.SaveLog() : QString();
    if (Host.ShowResult)
        Host.ShowResult(outcome);
    if (Host.EnableStart)
        Host.EnableStart(false);
    // The save error comes after the result dialog, so the outcome is shown even when the log
    // could not be written.
    if (!error.isEmpty())
        Boxes.message(QStringLiteral("Upgrade log not saved: ") + error);
    return outcome;
}

} // namespace hvn
