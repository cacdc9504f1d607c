/*
 * Runs the upgrade of every device whose bootloader is above version 2, and the BIN upgrade of
 * device 1 with fixed parameters. Both lean on the per-device UpgradeProcedure held in Device for
 * its session, the device checks, bootloader entry and image programming. Both then share
 * stepsFromProcessor: select processor, select bank, program in mode 0x20, bank close and Done,
 * with waits between the steps. Each step walks the taking-part devices by ID. A device that fails
 * a step gets StepOk 0 and drops out of later steps while the others go on. Only a port failure or
 * a stop ends a run early.
 */
#include "upgrade/broadcast_procedures.h"

#include "link/byte_order.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace hvn {

namespace {

using namespace bootSteps;
// Passed to ExchangeBoot for each product ID read, once for each of the two rates readBinProductId
// tries.
constexpr int ProductIdTries = 2;
constexpr int ProductIdBadReplyMs = 200;
// The bank select goes out without the wait the other steps make before writing.
constexpr StepWaits SelectBankWaits{0, 4000, 6000};
// Unlike the bank select, the progress query waits 20 ms before it writes.
constexpr StepWaits ProgressWaits{20, 200, 0};
// Where the BIN image is placed. It is written into Meta.StartAddress and sent in the bank select
// of the BIN run.
constexpr std::uint32_t BinStartAddress = 0x80000000u;

// Device IDs go straight into the 16-bit address field, so ID 5 addresses 0x0005. The steps here
// address each device by its ID and never by BootBroadcast.
std::uint16_t to16(int id) {
    return static_cast<std::uint16_t>(id);
}

} // namespace

// Device gets the same tool, image, log, view and wait scale, so its Session is the one every step
// here uses. dialogs may be null.
BroadcastProcedure::BroadcastProcedure(upgradeTool &tool, const HexImage &image, LineSink &log,
                                       UpgradeView &view, Dialogs *dialogs, double waitScale)
    : Device(tool, image, log, view, waitScale), Image(image), View(view), Questions(dialogs) {}

// StepOk must be 1. EnterBootloader sets it on success and every step's checker rewrites it, so a
// device that failed an earlier step is skipped by all later ones.
bool BroadcastProcedure::takesPart(int id) const {
    const upgradeTool &t = Device.Session.Tool;
    const auto i = static_cast<std::size_t>(id);
    return t.Selected[i] && t.DeviceIds[i] == id && t.BootVersions[i] > 2 && t.StepOk[i] == 1;
}

// This ID list leaves out the StepOk test because no step has run yet. It serves only the empty
// check and the device checks.
int BroadcastProcedure::RunV03Procedure() {
    upgradeTool &t = tool();
    std::vector<int> ids;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const auto i = static_cast<std::size_t>(id);
        if (t.Selected[i] && t.DeviceIds[i] == id && t.BootVersions[i] > 2)
            ids.push_back(id);
    }
    if (ids.empty())
        return 0;
    LogLine(log(), QStringLiteral("In V03 Procedure"));
    // A block the length byte of Program20 cannot carry would go out as a frame no device can parse.
    if (Image.Width != upgradeTool::BinRowBytes && Image.Width > BootFrame::MaxProgram20Bytes) {
        LogLineRed(log(), QStringLiteral("   Block Size Error: %1").arg(Image.Width));
        return 1;
    }
    LogLine(log(), QStringLiteral("Step1 - Check Device"));
    // One device that fails its check stops the whole run before any device is put into its
    // bootloader.
    for (const int id : ids) {
        if (Device.CheckDevice(id) != 0)
            return 1;
    }
    LogLine(log(), QStringLiteral("Step2 - Enter bootloader mode"));
    if (EnterBootloaderAll() != 0)
        return 1;
    // Up to the first block a stop ends the wait between the steps: the next step's frames are held back.
    Device.Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    // Enter attempts may leave the line at 9600 baud, so the image's rate is set again. A rate
    // BaudCodeOf does not know leaves the line at its last rate.
    const int code = BaudCodeOf(t.Meta.BaudRate);
    if (code >= 0 && t.Link)
        t.Link->SetBaudCode(code);
    // The start address text is parsed with base 0, so "0x8000" reads as hex. Text that does not
    // parse gives 0.
    return stepsFromProcessor(t.Meta.Processor, t.Meta.StartAddress.toUInt(nullptr, 0));
}

// Each step returns 1 only through a port failure or a stop. A device that fails a step merely
// leaves the later steps. From programming on the waits are plain Wait, so a stop no longer
// shortens them.
int BroadcastProcedure::stepsFromProcessor(int processor, std::uint32_t startAddress) {
    LogLine(log(), QStringLiteral("Step3 - Select Processor"));
    if (SelectProcessorAll(processor) != 0)
        return 1;
    Device.Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    LogLine(log(), QStringLiteral("Step4 - Select Bank"));
    if (SelectBankAll(startAddress) != 0)
        return 1;
    Device.Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    LogLine(log(), QStringLiteral("Step5 - Programming"));
    if (Device.ProgramImage(UpgradeProcedure::Mode20) != 0)
        return 1;
    Device.Session.Waits.Wait(BetweenStepsMs);
    LogLine(log(), QStringLiteral("Step6 - Bank Close"));
    if (BankCloseAll() != 0)
        return 1;
    Device.Session.Waits.Wait(BeforeDoneMs);
    LogLine(log(), QStringLiteral("Step7 - Done"));
    return SendDoneAll();
}

// Device 1's table entries and the image description are overwritten with the BIN constants,
// replacing whatever an earlier listing or image load had put there.
int BroadcastProcedure::RunBinProcedure() {
    upgradeTool &t = tool();
    constexpr auto bin = static_cast<std::size_t>(BinDeviceId);
    // Device 1 alone: others left selected by an earlier listing sit this run out.
    const upgradeTool::PerDevice<std::uint8_t> selected = t.Selected;
    t.Selected.fill(0);
    t.Selected[bin] = 1;
    t.DeviceIds[bin] = BinDeviceId;
    t.BootVersions[bin] = BinBootVersion;
    t.BaudCodes[bin] = BinBaudCode;
    // Only this run's Done counts device 1 as programmed.
    t.Programmed[bin] = 0;
    t.Meta.StartAddress = HexText(BinStartAddress, 8);
    t.Meta.StopAddress = HexText(upgradeTool::BinLastNextAddress, 8);
    t.Meta.BlockSize = upgradeTool::BinBlockBytes;
    t.Meta.BaudRate = BinBaudRate;
    t.Meta.Processor = BinProcessor;
    t.Meta.Delay = BinDelayMs;
    const int result = runBin();
    // Every ID but 1 gets back its earlier selection. Device 1 keeps the run's outcome: 0 after
    // its Done, still 1 when a step failed.
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const auto i = static_cast<std::size_t>(id);
        if (id != BinDeviceId)
            t.Selected[i] = selected[i];
    }
    return result;
}

// The BIN rate is set before the product ID check and again after the enter step, whose odd
// attempts switch to 9600 baud. Unlike the V03 run, no hardware version is compared; only the
// product ID is checked.
int BroadcastProcedure::runBin() {
    upgradeTool &t = tool();
    if (t.Link)
        t.Link->SetBaudCode(BinBaudCode);
    LogLine(log(), QStringLiteral("In BIN Procedure"));
    if (checkBinDevice() != 0)
        return 1;
    LogLine(log(), QStringLiteral("Step2 - Enter bootloader mode"));
    if (EnterBootloaderAll() != 0)
        return 1;
    Device.Session.Waits.WaitUnlessStopped(BetweenStepsMs);
    if (t.Link)
        t.Link->SetBaudCode(BinBaudCode);
    return stepsFromProcessor(BinProcessor, BinStartAddress);
}

// A rate is given up when the exchange fails, or when the reply is not a length-5, code-0 reply
// from device 1. A port failure ends the search at once. Length 5 carries four data bytes, read
// little endian, so 0x34 0x12 0x00 0x00 gives 0x1234.
std::optional<std::uint32_t> BroadcastProcedure::readBinProductId() {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    // At the line's rate first, then at 9600 baud, where the enter attempts look for the device too.
    for (const int code : {BinBaudCode, Code9600}) {
        if (t.Link)
            t.Link->SetBaudCode(code);
        s.Build(BootFrame::Make(to16(BinDeviceId), BootCommand::ReadProductId));
        if (s.ExchangeBoot(ProductIdTries, ProductIdBadReplyMs) != 0) {
            if (s.PortFailed)
                return std::nullopt;
            continue;
        }
        const std::optional<BootReply> reply = AcceptWholeBuffer(s.Rx(), s.RxCount(), BinDeviceId);
        if (reply && reply->Length == 5 && reply->Code == 0)
            return LittleEndian(reply->Data);
    }
    return std::nullopt;
}

// The rate is reset whatever the read found, since the second try leaves the line at 9600 baud. A
// product ID mismatch passes only on a Yes answer. With no Dialogs the answer counts as No and the
// check fails.
int BroadcastProcedure::checkBinDevice() {
    upgradeTool &t = tool();
    const QString head = QStringLiteral("ID%1: PID No Match ").arg(BinDeviceId);
    const std::optional<std::uint32_t> device = readBinProductId();
    if (t.Link)
        t.Link->SetBaudCode(BinBaudCode);
    if (!device) {
        LogLineRed(log(), head);
        return 1;
    }
    const std::uint32_t image = t.Meta.ProductId.toUInt(nullptr, 0);
    if (ProductIdFits(image, *device))
        return 0;
    const QString deviceText = HexText(*device, 8);
    const QString imageText = HexText(image, 8);
    LogLineRed(log(), head + deviceText + QStringLiteral(" / ") + imageText);
    const QString question =
        QStringLiteral("Device %1 reports product ID %2; the image is for %3. Program anyway?")
            .arg(BinDeviceId)
            .arg(deviceText, imageText);
    return Questions && Questions->question(question) == Dialogs::Answer::Yes ? 0 : 1;
}

// PortFailed is cleared and the line drained once, before the loop. StepOk is not required here
// because EnterBootloader sets it. Its result is ignored: a device that does not enter just keeps
// StepOk 0 and drops out of the later steps.
int BroadcastProcedure::EnterBootloaderAll() {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    s.PortFailed = false;
    if (s.Drain() != 0)
        return 1;
    for (int id = 1; id < upgradeTool::DeviceTableSize; ++id) {
        const auto i = static_cast<std::size_t>(id);
        if (!t.Selected[i] || t.DeviceIds[i] != id || t.BootVersions[i] <= 2)
            continue;
        // Handles pending events before each device's attempts, which can last several seconds.
        appClock().processEvents();
        Device.EnterBootloader(id);
        if (s.PortFailed || s.Stopped)
            return 1;
    }
    return 0;
}

// PortFailed is cleared first so that an earlier step's port failure does not end this one. The
// loop ends at the first port failure or stop, leaving higher IDs unasked.
int BroadcastProcedure::eachDevice(const std::function<void(int)> &step) {
    BootSession &s = Device.Session;
    s.PortFailed = false;
    for (int id = 1; id < upgradeTool::DeviceTableSize && !s.PortFailed && !s.Stopped; ++id) {
        if (takesPart(id))
            step(id);
    }
    return s.PortFailed || s.Stopped ? 1 : 0;
}

int BroadcastProcedure::SelectProcessorAll(int processor) {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    // StepOk is rewritten by every reply the checker looks at, so it holds the outcome of the last
    // try checked for that device.
    return eachDevice([&](int id) {
        const auto i = static_cast<std::size_t>(id);
        const BootFrame frame =
            BootFrame::Make(to16(id), BootCommand::SelectProcessor, {static_cast<std::uint8_t>(processor)});
        const QString head = QStringLiteral("   ID:%1 Select Processor %2 ").arg(id).arg(processor);
        s.RunTries(frame, StepTries, SelectProcessorWaits, [&] {
            const bool found = CheckSelectProcessorReply(s.Rx(), s.RxCount(), id);
            t.StepOk[i] = found ? 1 : 0;
            if (!found) {
                LogLineRed(log(), head + QStringLiteral("Error"));
                return false;
            }
            LogLine(log(), head + QStringLiteral("OK"));
            View.setDeviceCell(id, UpgradeProcedure::SwColumn, QStringLiteral("0.00"));
            View.setDeviceCell(id, UpgradeProcedure::ModeColumn, QStringLiteral("Boot"));
            return true;
        });
    });
}

int BroadcastProcedure::SelectBankAll(std::uint32_t startAddress) {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    return eachDevice([&](int id) {
        const auto i = static_cast<std::size_t>(id);
        const QString head = QStringLiteral("   ID%1: Bank select ").arg(id);
        // Addressed to the device's own ID, and sent without the 20 ms pre-write wait of the
        // per-device step.
        s.RunTries(BootFrame::SelectBank(to16(id), startAddress), StepTries, SelectBankWaits, [&] {
            const std::optional<BankInfo> bank = CheckSelectBankReply(s.Rx(), s.RxCount(), id);
            t.StepOk[i] = bank ? 1 : 0;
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
    });
}

int BroadcastProcedure::BankCloseAll() {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    // Each device's reported checksum must equal Crc20 cut to its low 16 bits. TotalSent, the byte
    // count the programming step left, goes into each frame.
    const auto expected = static_cast<std::uint16_t>(t.Meta.Crc20);
    s.PortFailed = false;
    // A drain failure ends the step with 1 before any device is asked.
    if (s.Drain() != 0)
        return 1;
    LogLine(log(), QStringLiteral("   PC_CheckSUM - 0x") + HexDigits(expected, 4));
    return eachDevice([&](int id) {
        const auto i = static_cast<std::size_t>(id);
        const BootFrame frame = BootFrame::BankClose(to16(id), static_cast<std::uint32_t>(t.TotalSent));
        s.RunTries(frame, StepTries, BankCloseWaits, [&] {
            const BankCloseCheck check = CheckBankCloseReply(s.Rx(), s.RxCount(), id, expected);
            // Every checksum this device reported is logged, including those in replies the
            // checker did not accept.
            for (const std::uint16_t checksum : check.Checksums)
                LogLine(log(), QStringLiteral("   ID%1: INV_CheckSUM - 0x").arg(id) + HexDigits(checksum, 4));
            t.StepOk[i] = check.Ok ? 1 : 0;
            if (check.Ok)
                LogLine(log(), QStringLiteral("   ID%1: Check SUM CRC& Bank Close OK").arg(id));
            else
                LogLineRed(log(), QStringLiteral("   ID%1: Check SUM CRC& Bank Close Error").arg(id));
            return check.Ok;
        });
    });
}

int BroadcastProcedure::SendDoneAll() {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    // A finished device is deselected and marked programmed, so later runs leave it out. Each
    // success overwrites LastDoneId, and devices go in ascending order, so it ends as the highest
    // ID that finished.
    return eachDevice([&](int id) {
        const auto i = static_cast<std::size_t>(id);
        const BootFrame frame = BootFrame::Make(to16(id), BootCommand::Done, {0x00});
        s.RunTries(frame, StepTries, DoneWaits, [&] {
            const std::optional<std::uint8_t> bank = CheckDoneReply(s.Rx(), s.RxCount(), id);
            if (!bank) {
                LogLine(log(), QStringLiteral("   ID%1: Done - ERROR").arg(id));
                t.StepOk[i] = 0;
                return false;
            }
            LogLine(log(), QStringLiteral("   ID%1: Done - Bank = %2").arg(id).arg(*bank));
            t.StepOk[i] = 1;
            View.setDeviceCell(id, UpgradeProcedure::SwColumn, QStringLiteral("Done"));
            View.setDeviceCell(id, UpgradeProcedure::ModeColumn, QStringLiteral("Normal"));
            t.Selected[i] = 0;
            t.Programmed[i] = 1;
            t.LastDoneId = id;
            return true;
        });
    });
}

// A LastDoneId outside 1 to DeviceTableSize - 1 means there is no device to ask, and nothing is
// sent. The reply must begin at the first received byte with length 1, code 0x90 and the device's
// ID. Its single data byte is the progress.
int BroadcastProcedure::ReadProgress(int &progress) {
    upgradeTool &t = tool();
    BootSession &s = Device.Session;
    const int id = t.LastDoneId;
    if (id < 1 || id >= upgradeTool::DeviceTableSize) {
        LogLine(log(), QStringLiteral("Error - No Inv ID"));
        return 1;
    }
    constexpr auto code = static_cast<std::uint8_t>(BootCommand::ReadProgress);
    return s.RunTries(BootFrame::ReadProgress(to16(id)), StepTries, ProgressWaits, [&] {
        const std::optional<BootReply> reply = AcceptAtStart(s.Rx(), s.RxCount(), id, 1, code);
        if (reply)
            progress = reply->Data[0];
        return reply.has_value();
    });
}

} // namespace hvn
