/*
 * Carries one device through the upgrade for version-2 bootloaders: device check, bootloader
 * entry, processor and bank selection, mode 0x10 programming, bank close and Done, in that order,
 * with waits between. Command frames go to the broadcast address, while each reply is checked for
 * the device's own ID and its outcome recorded in StepOk. runVersion2 runs this for the selected
 * version-2 devices in ID order and stops at the first failure. ProductIdFits, CheckDevice,
 * EnterBootloader, ProgramImage and Session are shared with BroadcastProcedure.
 */
#include "upgrade/device_procedure.h"

#include "link/convert.h"
#include "link/device_words.h"
#include "link/modbus.h"

#include <algorithm>

namespace hvn {

namespace {

using namespace bootSteps;
constexpr int EnterAttempts = 5;
constexpr int AfterEnterBoot2FailedMs = 2000;
// The per-device bank select waits 20 ms before it writes, unlike the broadcast run's bank select.
constexpr StepWaits SelectBankWaits{20, 4000, 6000};

// Base 0 parsing: "0x10" reads 16, "010" reads 8, "10" reads 10. Text that does not parse gives 0.
std::uint32_t number(const QString &text) {
    return text.toUInt(nullptr, 0);
}

} // namespace

// Equal IDs always fit. Otherwise only the first table entry for the image's ID decides: it fits
// any device when AnyDevice is set, else only a listed device ID. Zero list entries never match,
// so a device reporting 0 is not let through by an empty slot. An image ID without an entry fits
// no other ID.
bool ProductIdFits(std::uint32_t imageId, std::uint32_t deviceId) {
    if (imageId == deviceId)
        return true;
    for (const ProductIdCompatibility &entry : ProductIdCompatibilityTable) {
        if (entry.ImageProductId != imageId)
            continue;
        return entry.AnyDevice || std::any_of(entry.DeviceProductIds.begin(), entry.DeviceProductIds.end(),
                                              [&](std::uint32_t id) { return id != 0 && id == deviceId; });
    }
    return false;
}

UpgradeProcedure::UpgradeProcedure(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
                                   double waitScale)
    : Session(tool, log, waitScale), Image(image), View(view) {}

void UpgradeProcedure::status(int panel, const QString &text) {
    if (tool().Link)
        tool().Link->host().setStatusText(panel, text);
}

// A rate BaudCodeOf does not know, giving a code below 0, leaves the line's rate unchanged.
void UpgradeProcedure::setRate(int bitsPerSecond) {
    const int code = BaudCodeOf(bitsPerSecond);
    if (code >= 0 && tool().Link)
        tool().Link->SetBaudCode(code);
}

// Takes bootloader version exactly 2; higher versions belong to the broadcast run. With bootOnly
// it takes only devices whose AppRunning is 0. The first device that fails ends the run with 1,
// and higher IDs are not tried.
int UpgradeProcedure::runVersion2(bool bootOnly, const QString &line) {
    const upgradeTool &t = tool();
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const auto i = static_cast<std::size_t>(id);
        // Read afresh for each device: a device done before is no longer selected.
        if (!t.Selected[i] || t.DeviceIds[i] != id || t.BootVersions[i] != 2 ||
            (bootOnly && t.AppRunning[i] != 0))
            continue;
        LogLine(log(), line);
        if (RunDeviceProcedure(id) != 0)
            return 1;
    }
    return 0;
}

int UpgradeProcedure::RunBootProcedure() {
    return runVersion2(true, QStringLiteral("In Boot Procedure"));
}

int UpgradeProcedure::RunV02Procedure() {
    return runVersion2(false, QStringLiteral("In V02 Procedure"));
}

// TargetId names the device being worked on. Every step's result is tested, so a nonzero result at
// any step ends this device's procedure at once.
int UpgradeProcedure::RunDeviceProcedure(int id) {
    upgradeTool &t = tool();
    t.TargetId = id;
    LogLine(log(), QStringLiteral("Step1 - Check Device"));
    if (CheckDevice(id) != 0)
        return 1;
    LogLine(log(), QStringLiteral("Step2 - Enter bootloader mode"));
    if (EnterBootloader(id) != 0)
        return 1;
    // Up to the first block a stop ends the wait between the steps: the next step's frame is held back.
    Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    // EnterBootloader may leave the line at 9600 baud, so the image's rate is set before the first
    // command frame.
    setRate(t.Meta.BaudRate);
    LogLine(log(), QStringLiteral("Step3 - Select Processor"));
    if (SelectProcessor(id, t.Meta.Processor) != 0)
        return 1;
    Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    LogLine(log(), QStringLiteral("Step4 - Select Bank"));
    if (SelectBank(id, number(t.Meta.StartAddress)) != 0)
        return 1;
    Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    LogLine(log(), QStringLiteral("Step5 - Programming"));
    if (ProgramImage(Mode10) != 0)
        return 1;
    Session.Waits.Wait(BetweenStepsMs);
    LogLine(log(), QStringLiteral("Step6 - Bank Close"));
    if (BankClose(id) != 0)
        return 1;
    Session.Waits.Wait(BeforeDoneMs);
    LogLine(log(), QStringLiteral("Step7 - Done"));
    return SendDone(id);
}

// The range tests guard the table indexing below. The hardware version is read for the image's
// processor, so Processor 9 reads HwVersions[id][9]. Major and minor must both equal the image's
// before the product ID is tested.
int UpgradeProcedure::CheckDevice(int id) {
    const upgradeTool &t = tool();
    const HexInfo &meta = t.Meta;
    if (id < 1 || id >= upgradeTool::DeviceTableSize || meta.Processor < 0 ||
        meta.Processor >= upgradeTool::ProcessorCount)
        return 1;
    const VersionPair hw =
        t.HwVersions[static_cast<std::size_t>(id)][static_cast<std::size_t>(meta.Processor)];
    if (hw.Major != meta.HwMajor) {
        LogLineRed(log(), QStringLiteral("ID%1: HW Version No Match").arg(id));
        return 1;
    }
    if (hw.Minor != meta.HwMinor) {
        LogLineRed(log(), QStringLiteral("ID%1: HW Version  No Match").arg(id));
        return 1;
    }
    const auto device = static_cast<std::uint32_t>(t.ProductIds[static_cast<std::size_t>(id)]);
    if (ProductIdFits(number(meta.ProductId), device))
        return 0;
    LogLineRed(log(), QStringLiteral("ID%1: PID No Match ").arg(id));
    return 1;
}

// One drain, then up to five attempts. StepOk is cleared at each attempt and set only when both
// enter frames succeed. An EnterBoot1 failure goes straight to the next attempt, while an
// EnterBoot2 failure waits 2 s first. The line stays at whichever rate the last attempt used, so
// callers set their rate again.
int UpgradeProcedure::EnterBootloader(int id) {
    upgradeTool &t = tool();
    if (Session.Drain() != 0)
        return 1;
    for (int k = 0; k < EnterAttempts && !Session.Stopped; ++k) {
        // Even attempts at the device's own rate, odd ones at 9600 baud, where a bootloader also listens.
        if (t.Link)
            t.Link->SetBaudCode(k % 2 == 0 ? t.BaudCodes[static_cast<std::size_t>(id)] : Code9600);
        t.StepOk[static_cast<std::size_t>(id)] = 0;
        if (Session.SendEnterBoot1(id) != 0)
            continue;
        if (Session.SendEnterBoot2(id) == 0) {
            t.StepOk[static_cast<std::size_t>(id)] = 1;
            // Shown so from here: a stop before its bank select leaves it in its bootloader.
            View.setDeviceCell(id, ModeColumn, QStringLiteral("Boot"));
            return 0;
        }
        // After a stop the next attempt's enter frame is held back, so its wait ends with the stop.
        if (!Session.Stopped)
            Session.Waits.WaitUnlessStopped(AfterEnterBoot2FailedMs);
    }
    return 1;
}

// Sent to the broadcast address, yet only a reply carrying this device's ID counts. The processor
// number is cut to one data byte.
int UpgradeProcedure::SelectProcessor(int id, int processor) {
    upgradeTool &t = tool();
    const BootFrame frame =
        BootFrame::Make(BootBroadcast, BootCommand::SelectProcessor, {static_cast<std::uint8_t>(processor)});
    const QString head = QStringLiteral("   ID:%1 Select Processor %2 ").arg(id).arg(processor);
    return Session.RunTries(frame, StepTries, SelectProcessorWaits, [&] {
        const bool found = CheckSelectProcessorReply(Session.Rx(), Session.RxCount(), id);
        t.StepOk[static_cast<std::size_t>(id)] = found ? 1 : 0;
        if (!found) {
            LogLineRed(log(), head + QStringLiteral("Error"));
            return false;
        }
        LogLine(log(), head + QStringLiteral("OK"));
        View.setDeviceCell(id, SwColumn, QStringLiteral("0.00"));
        View.setDeviceCell(id, ModeColumn, QStringLiteral("Boot"));
        return true;
    });
}

// Uses the same broadcast framing. The bank number and start address in the reply are only logged.
int UpgradeProcedure::SelectBank(int id, std::uint32_t startAddress) {
    upgradeTool &t = tool();
    const QString head = QStringLiteral("   ID%1: Bank select ").arg(id);
    return Session.RunTries(
        BootFrame::SelectBank(BootBroadcast, startAddress), StepTries, SelectBankWaits, [&] {
            const std::optional<BankInfo> bank = CheckSelectBankReply(Session.Rx(), Session.RxCount(), id);
            t.StepOk[static_cast<std::size_t>(id)] = bank ? 1 : 0;
            if (!bank) {
                LogLineRed(log(), head + QStringLiteral("Error"));
                return false;
            }
            LogLine(log(), QStringLiteral("   Bank select: %1").arg(bank->Bank));
            LogLine(log(),
                    QStringLiteral("   This Device Starts address: 0x") + HexDigits(bank->StartAddress, 8));
            LogLine(log(), head + QStringLiteral("OK"));
            return true;
        });
}

// The reply's checksum must equal Crc10 cut to 16 bits. The frame carries TotalSent, the byte
// count the programming step left.
int UpgradeProcedure::BankClose(int id) {
    upgradeTool &t = tool();
    const auto expected = static_cast<std::uint16_t>(t.Meta.Crc10);
    LogLine(log(), QStringLiteral("   PC_CheckSUM - 0x") + HexDigits(expected, 4));
    const BootFrame frame = BootFrame::BankClose(BootBroadcast, static_cast<std::uint32_t>(t.TotalSent));
    return Session.RunTries(frame, StepTries, BankCloseWaits, [&] {
        const BankCloseCheck check = CheckBankCloseReply(Session.Rx(), Session.RxCount(), id, expected);
        for (const std::uint16_t checksum : check.Checksums)
            LogLine(log(), QStringLiteral("   ID%1: INV_CheckSUM - 0x").arg(id) + HexDigits(checksum, 4));
        t.StepOk[static_cast<std::size_t>(id)] = check.Ok ? 1 : 0;
        if (check.Ok)
            LogLine(log(), QStringLiteral("   ID%1: Check SUM CRC & Bank Close OK").arg(id));
        else
            LogLineRed(log(), QStringLiteral("   ID%1: Check SUM CRC& Bank Close Error").arg(id));
        return check.Ok;
    });
}

// Success finishes the device. It is deselected, so runVersion2's fresh read of the tables skips
// it, marked programmed, and named in LastDoneId.
int UpgradeProcedure::SendDone(int id) {
    upgradeTool &t = tool();
    const auto at = static_cast<std::size_t>(id);
    const BootFrame frame = BootFrame::Make(BootBroadcast, BootCommand::Done, {0x00});
    return Session.RunTries(frame, StepTries, DoneWaits, [&] {
        const std::optional<std::uint8_t> bank = CheckDoneReply(Session.Rx(), Session.RxCount(), id);
        if (!bank) {
            LogLine(log(), QStringLiteral("   ID%1: Done - ERROR").arg(id));
            t.StepOk[at] = 0;
            return false;
        }
        LogLine(log(), QStringLiteral("   ID%1: Done - Bank = %2").arg(id).arg(*bank));
        t.StepOk[at] = 1;
        View.setDeviceCell(id, SwColumn, QStringLiteral("Done"));
        View.setDeviceCell(id, ModeColumn, QStringLiteral("Normal"));
        t.Selected[at] = 0;
        t.Programmed[at] = 1;
        t.LastDoneId = id;
        return true;
    });
}

} // namespace hvn
