#include "upgrade/boot_exchange.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace hvn {

namespace {
constexpr int EnterBootBeforeWriteMs = 20;
constexpr int EnterBootBeforeReadMs = 120;
constexpr int ExchangeBeforeWriteMs = 30;
constexpr int ExchangeBeforeReadMs = 120;
constexpr int ExchangeStepPerTryMs = 50;
constexpr int SmallestReply = 6;
constexpr int CommandByte = 5;

// The frames that take a device on towards a new image: into its bootloader, the processor and bank selects
// (the bank select erases) and the blocks. None goes out after a stop, so a device keeps its application,
// stays in its bootloader with the application still in flash, or keeps the blocks it has.
bool takesADeviceFurther(std::uint8_t command) {
    switch (static_cast<BootCommand>(command)) {
    case BootCommand::EnterBoot1:
    case BootCommand::EnterBoot2:
    case BootCommand::SelectProcessor:
    case BootCommand::SelectBank:
    case BootCommand::Program10:
    case BootCommand::Program20:
        return true;
    default:
        return false;
    }
}
} // namespace

BootSession::BootSession(upgradeTool &tool, LineSink &log, double waitScale)
    : Tool(tool), Log(log), Waits(tool, waitScale) {}

bool BootSession::takesFurther() const {
    return Tool.TxLength > CommandByte && takesADeviceFurther(Tool.Port.TxFrame[CommandByte]);
}

int BootSession::stopped() {
    Stopped = true;
    LogLineRed(Log, QStringLiteral("   Programming Stopped"));
    return 1;
}

int BootSession::Drain() {
    return failed(Tool.Port.ReadNow());
}

int BootSession::failed(int result) {
    PortFailed = PortFailed || result != 0;
    return result;
}

void BootSession::Build(const BootFrame &frame) {
    const int n = std::min(frame.size(), Tcomm::TxFrameSize);
    std::copy_n(frame.bytes().begin(), n, Tool.Port.TxFrame.begin());
    Tool.TxLength = n;
}

int BootSession::Write() {
    const bool further = takesFurther();
    // A close asked during the wait before this frame is still among the window's events: it must stop
    // the frame, not the one after it.
    if (further)
        appClock().processEvents();
    if (further && Tool.StopRequested)
        return stopped();
    LogTxBytes(Log, Tool.Port.TxFrame.data(), Tool.TxLength);
    const int result = failed(Tool.Port.WriteFrame(Tool.TxLength));
    // A block's wait runs from here: time the write itself took must not shorten it.
    LastWriteUs = appClock().nowUs();
    return result;
}

int BootSession::Read() {
    if (failed(Tool.Port.ReadNow()) != 0)
        return 1;
    LogRxBytes(Log, Rx(), RxCount());
    return 0;
}

int BootSession::ExchangeBoot(int tries, int waitAfterBadReply) {
    const int id = Tool.Port.TxFrame[0] | Tool.Port.TxFrame[1] << 8;
    for (int k = 0; k < tries; ++k) {
        Waits.Wait(ExchangeBeforeWriteMs);
        if (Write() != 0)
            return 1;
        Waits.Wait(ExchangeStepPerTryMs * k + ExchangeBeforeReadMs);
        if (Read() != 0)
            return 1;
        if (RxCount() < SmallestReply)
            continue;
        const bool valid = AcceptWholeBuffer(Rx(), RxCount(), id).has_value();
        appClock().processEvents();
        if (valid)
            return 0;
        Waits.Wait(waitAfterBadReply);
    }
    return 1;
}

int BootSession::sendEnterBoot(int id, BootCommand command, int mode) {
    Build(command == BootCommand::EnterBoot1 ? BootFrame::EnterBoot1(static_cast<std::uint16_t>(id))
                                             : BootFrame::EnterBoot2(static_cast<std::uint16_t>(id)));
    Waits.Wait(EnterBootBeforeWriteMs);
    if (Write() != 0)
        return 1;
    Waits.Wait(EnterBootBeforeReadMs);
    if (Read() != 0)
        return 1;
    const QString head = QStringLiteral("   ID%1: Enter bootloader mode%2 - ").arg(id).arg(mode);
    switch (CheckEnterBootReply(Rx(), RxCount(), id, command)) {
    case EnterBootReply::Confirmed:
        LogLine(Log, head + QStringLiteral("OK"));
        return 0;
    case EnterBootReply::Refused:
        LogLineRed(Log, head + QStringLiteral("ERROR"));
        return 1;
    case EnterBootReply::None:
        break;
    }
    return 1;
}

int BootSession::SendEnterBoot1(int id) {
    return sendEnterBoot(id, BootCommand::EnterBoot1, 1);
}

int BootSession::SendEnterBoot2(int id) {
    return sendEnterBoot(id, BootCommand::EnterBoot2, 2);
}

int BootSession::SendBlock10(std::uint32_t address, const std::uint8_t *data, int n) {
    const BootFrame frame = BootFrame::Program10(address, data, n);
    if (frame.empty())
        return 1;
    Build(frame);
    if (BlockBuilt)
        BlockBuilt();
    return Write();
}

int BootSession::SendBlock20(std::uint32_t address, std::uint32_t nextAddress, const std::uint8_t *data,
                             int n) {
    const BootFrame frame = BootFrame::Program20(BootBroadcast, address, nextAddress, data, n);
    if (frame.empty())
        return 1;
    Build(frame);
    if (BlockBuilt)
        BlockBuilt();
    return Write();
}

int BootSession::RunTries(const BootFrame &frame, int tries, const StepWaits &waits,
                          const std::function<bool()> &found) {
    if (Drain() != 0)
        return 1;
    Build(frame);
    // After a stop the run goes no further with this frame's device: its reply and its next try are not
    // waited for. A frame that finishes what a device began keeps its waits whole.
    const bool further = takesFurther();
    for (int k = 0; k < tries; ++k) {
        Waits.Wait(waits.BeforeWrite);
        if (Write() != 0)
            return 1;
        if (Waits.Wait(waits.BeforeRead, further))
            return stopped();
        if (Read() != 0)
            return 1;
        if (found())
            return 0;
        if (Waits.Wait(waits.AfterFailedTry, further))
            return stopped();
    }
    return 1;
}

} // namespace hvn
