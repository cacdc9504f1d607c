#include "upgrade/wifi_upgrade.h"

#include "link/byte_order.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "upgrade/boot_frame.h"

#include <algorithm>
#include <cmath>

namespace hvn {

namespace {

constexpr int ReplySeconds = 5;
constexpr int SelectProcessorSeconds = 15;
constexpr int ProgressSeconds = 1;
constexpr int FirstSendMs = 50;
constexpr int AfterEnterMs = 2000;
constexpr int AfterSelectProcessorMs = 5000;
constexpr int AfterReconnectMs = 200;
constexpr int BeforeResendMs = 3000;
constexpr int BetweenPollsMs = 1000;
constexpr int AfterFailedPollMs = 200;
constexpr int StepTries = 3;
constexpr int BlockSends = 3;
constexpr int ReadinessPolls = 100;
constexpr int ReadinessFailures = 15;
constexpr int InternalPolls = 1200;
constexpr int InternalFailures = 20;
constexpr int FullProgress = 100;
constexpr int SmallestBlock = 32;
constexpr int ProgressPanel = 8;
constexpr int BlockPanel = 9;
// Bytes 0 to 4 tell a reply's length.
constexpr int ReplyHead = 5;
// A scaled receive time-out still leaves a reply time to come back.
constexpr int LeastReceiveMs = 200;

constexpr std::uint8_t code(BootCommand command) {
    return static_cast<std::uint8_t>(command);
}

// The whole reply's size once its length byte has come; the progress reply has one byte more.
int replySize(const std::uint8_t *rx, int count) {
    if (count < ReplyHead + 1)
        return 0;
    const bool progress = rx[4] == 1 && rx[5] == code(BootCommand::ReadProgress);
    return rx[4] + 7 + (progress ? 1 : 0);
}

} // namespace

WifiUpgrade::WifiUpgrade(upgradeTool &tool, const HexImage &image, LineSink &log, UpgradeView &view,
                         double waitScale)
    : Tool(tool), Image(image), Log(log), View(view), Waits(tool, waitScale) {}

HvnClient &WifiUpgrade::client() {
    return Tool.Link->Client;
}

const std::uint8_t *WifiUpgrade::rx() const {
    return Tool.Link->Client.ReceiveBuffer.data();
}

int WifiUpgrade::rxCount() const {
    return Tool.Link->Client.ReceivedLength;
}

void WifiUpgrade::status(int panel, const QString &text) {
    Tool.Link->host().setStatusText(panel, text);
}

void WifiUpgrade::eventLine(const QString &text) {
    Tool.Link->host().appendLogLine(text);
}

int WifiUpgrade::connect() {
    return client().Connect(ClientSlot, Tool.Link->TcpHost, Tool.Link->TcpPort) == 0 ? 0 : 1;
}

bool WifiUpgrade::reconnect() {
    if (connect() == 0)
        return true;
    eventLine(QStringLiteral("Error - Could not connect"));
    return false;
}

WifiUpgrade::Exchange WifiUpgrade::exchange(const BootFrame &frame, int seconds, ReplyWait wait) {
    HvnClient &c = client();
    // A reply that came too late for the previous frame must not pass for this one's.
    c.DiscardInput(ClientSlot);
    c.ConnectWaitSeconds = seconds;
    if (c.Send(ClientSlot, frame.bytes().data(), frame.size()) != 0)
        return Exchange::SendFailed;
    LogTxBytes(Log, frame.bytes().data(), frame.size());
    // The time-out scales with the fixed waits, so a silent module is shown on short time in a fast run.
    const int limitMs =
        std::max(LeastReceiveMs, static_cast<int>(std::lround(seconds * 1000.0 * Waits.Scale)));
    const qint64 deadline = appClock().nowMs() + limitMs;
    c.ReceiveBuffer.fill(0);
    c.ReceivedLength = 0;
    const int first = receiveMore(deadline, wait);
    if (first == Stopped)
        return Exchange::Stopped;
    if (first != 0) {
        // Nothing came in time, or the module closed the connection.
        c.CloseSlot(ClientSlot);
        return Exchange::ReceiveFailed;
    }
    // The module may pass a reply on in pieces: wait for its announced length within the time-out.
    for (;;) {
        const int whole = replySize(rx(), rxCount());
        if ((whole > 0 && rxCount() >= whole) || appClock().nowMs() >= deadline)
            break;
        const int more = receiveMore(deadline, wait);
        if (more == Stopped)
            return Exchange::Stopped;
        if (more != 0)
            break;
    }
    return Exchange::Ok;
}

int WifiUpgrade::receiveMore(qint64 deadline, ReplyWait wait) {
    HvnClient &c = client();
    Clock &clock = appClock();
    if (wait == ReplyWait::Whole)
        return c.ReceiveMore(ClientSlot, static_cast<int>(std::max<qint64>(deadline - clock.nowMs(), 0)));
    // The client's wait lets the window's events run, a close among them: it is looked at between slices.
    for (;;) {
        if (Tool.StopRequested)
            return Stopped;
        const qint64 sliceEnd = std::min<qint64>(deadline, clock.nowMs() + RunWaits::StopLookEveryMs);
        if (c.ReceiveMore(ClientSlot, static_cast<int>(std::max<qint64>(sliceEnd - clock.nowMs(), 0))) == 0)
            return 0;
        // Only a slice that ran out goes on: a closed connection or a failed wait ends the receive.
        if (!c.HasSocket(ClientSlot) || clock.nowMs() < sliceEnd || sliceEnd >= deadline)
            return 1;
    }
}

WifiUpgrade::Exchange WifiUpgrade::exchangeLogged(const BootFrame &frame, int seconds, ReplyWait wait,
                                                  const QString &receiveError) {
    const Exchange result = exchange(frame, seconds, wait);
    switch (result) {
    case Exchange::SendFailed:
        Log.addLine(QStringLiteral("Error - Send"));
        break;
    case Exchange::ReceiveFailed:
        Log.addLine(receiveError);
        break;
    case Exchange::Stopped:
        LogLineRed(Log, QStringLiteral("   Programming Stopped"));
        break;
    case Exchange::Ok:
        LogRxBytes(Log, rx(), rxCount());
        break;
    }
    return result;
}

std::optional<BootReply> WifiUpgrade::replyFrom(int id, std::uint8_t length, std::uint8_t replyCode) const {
    return AcceptAtStart(rx(), rxCount(), id, length, replyCode, true);
}

int WifiUpgrade::WifiCheckPid(int id) {
    const auto at = static_cast<std::size_t>(id);
    Tool.ProductIds[at] = 0;
    const Exchange read =
        exchangeLogged(BootFrame::Make(static_cast<std::uint16_t>(id), BootCommand::ReadProductId),
                       ReplySeconds, ReplyWait::EndsAtStop);
    if (read != Exchange::Ok)
        return read == Exchange::Stopped ? Stopped : 1;
    // Any device behind the module answers: no ID test.
    if (const std::optional<BootReply> reply = replyFrom(-1, 5, code(BootCommand::ReadProductId)))
        Tool.ProductIds[at] = static_cast<std::int32_t>(LittleEndian(reply->Data));
    LogLine(Log, QStringLiteral("PID: %1").arg(static_cast<std::uint32_t>(Tool.ProductIds[at])));
    return 0;
}

bool WifiUpgrade::stopHolds() {
    // A close asked during the wait before the frame is still among the window's events.
    appClock().processEvents();
    if (!Tool.StopRequested)
        return false;
    LogLineRed(Log, QStringLiteral("   Programming Stopped"));
    return true;
}

int WifiUpgrade::enterBoot(int id, BootCommand command, int mode) {
    // After a stop the device keeps its application, or stays in its bootloader with the application still
    // in flash (the bank select erases).
    if (stopHolds())
        return Stopped;
    const auto address = TcpBootAddress(id);
    const BootFrame frame =
        command == BootCommand::EnterBoot1 ? BootFrame::EnterBoot1(address) : BootFrame::EnterBoot2(address);
    const QString head = QStringLiteral("   ID%1: Enter bootloader mode%2 - ").arg(id).arg(mode);
    const Exchange sent = exchangeLogged(frame, ReplySeconds, ReplyWait::EndsAtStop);
    if (sent == Exchange::Stopped)
        return Stopped;
    if (sent == Exchange::Ok && replyFrom(id, 1, code(command))) {
        LogLine(Log, head + QStringLiteral("OK"));
        return 0;
    }
    LogLineRed(Log, head + QStringLiteral("ERROR"));
    return 1;
}

int WifiUpgrade::WifiEnterBoot1(int id) {
    return enterBoot(id, BootCommand::EnterBoot1, 1);
}

int WifiUpgrade::WifiEnterBoot2(int id) {
    return enterBoot(id, BootCommand::EnterBoot2, 2);
}

int WifiUpgrade::WifiSelectProcessor(int id, int processor) {
    if (stopHolds())
        return Stopped;
    const BootFrame frame = BootFrame::Make(TcpBootAddress(id), BootCommand::SelectProcessor,
                                            {static_cast<std::uint8_t>(processor)});
    const QString head = QStringLiteral("   ID:%1 Select Processor %2 ").arg(id).arg(processor);
    const Exchange sent = exchangeLogged(frame, SelectProcessorSeconds, ReplyWait::EndsAtStop);
    if (sent == Exchange::Stopped)
        return Stopped;
    if (sent == Exchange::Ok && replyFrom(id, 2, code(BootCommand::SelectProcessor))) {
        LogLine(Log, head + QStringLiteral("OK"));
        return 0;
    }
    LogLineRed(Log, head + QStringLiteral("Error"));
    return 1;
}

int WifiUpgrade::WifiSelectBank(int id, std::uint32_t startAddress) {
    if (stopHolds())
        return Stopped;
    const QString head = QStringLiteral("   ID%1: Bank select ").arg(id);
    const Exchange sent = exchangeLogged(BootFrame::SelectBank(TcpBootAddress(id), startAddress),
                                         ReplySeconds, ReplyWait::EndsAtStop);
    if (sent == Exchange::Stopped)
        return Stopped;
    if (sent == Exchange::Ok) {
        if (const std::optional<BootReply> reply = replyFrom(id, 6, code(BootCommand::SelectBank))) {
            LogLine(Log, QStringLiteral("   Bank select: %1").arg(reply->Data[0]));
            LogLine(Log, QStringLiteral("   This Device Starts address: 0x") +
                             HexDigits(LittleEndian(reply->Data + 1), 8));
            LogLine(Log, head + QStringLiteral("OK"));
            return 0;
        }
    }
    LogLineRed(Log, head + QStringLiteral("Error"));
    return 1;
}

int WifiUpgrade::WifiBankClose(int id) {
    const auto expected = static_cast<std::uint16_t>(Tool.Meta.Crc20);
    LogLine(Log, QStringLiteral("   PC_CheckSUM - 0x") + HexDigits(expected, 4));
    const BootFrame frame =
        BootFrame::BankClose(TcpBootAddress(id), static_cast<std::uint32_t>(Tool.TotalSent));
    if (exchangeLogged(frame, ReplySeconds, ReplyWait::Whole) == Exchange::Ok) {
        // Any code passes the first test: a reply of length 4 from the device shows its checksum.
        const std::optional<BootReply> head = BootReplyAt(rx(), rxCount(), 0);
        if (const std::optional<BootReply> reply = head ? replyFrom(id, 4, head->Code) : std::nullopt) {
            const auto checksum = static_cast<std::uint16_t>(reply->Data[1] | reply->Data[2] << 8);
            LogLine(Log, QStringLiteral("   ID%1: INV_CheckSUM - 0x").arg(id) + HexDigits(checksum, 4));
            if (reply->Code == code(BootCommand::BankClose) && checksum == expected)
                return 0;
        }
    }
    LogLineRed(Log, QStringLiteral("   ID%1: Check SUM CRC& Bank Close Error").arg(id));
    return 1;
}

int WifiUpgrade::WifiDone(int id) {
    if (exchangeLogged(BootFrame::Make(TcpBootAddress(id), BootCommand::Done, {0x00}), ReplySeconds,
                       ReplyWait::Whole) == Exchange::Ok) {
        if (const std::optional<BootReply> reply = replyFrom(id, 2, code(BootCommand::Done))) {
            LogLine(Log, QStringLiteral("   ID%1: Done - Bank = %2").arg(id).arg(reply->Data[0]));
            return 0;
        }
    }
    LogLineRed(Log, QStringLiteral("   ID%1: Done - ERROR").arg(id));
    return 1;
}

int WifiUpgrade::WifiSendBlock20(int id, std::uint32_t address, std::uint32_t nextAddress,
                                 const std::uint8_t *data, int n, bool last) {
    const BootFrame frame = BootFrame::Program20(TcpBootAddress(id), address, nextAddress, data, n);
    if (frame.empty())
        return 1;
    const Exchange sent = exchangeLogged(frame, ReplySeconds, last ? ReplyWait::Whole : ReplyWait::EndsAtStop,
                                         QStringLiteral("     ..."));
    if (sent != Exchange::Ok)
        return sent == Exchange::Stopped ? Stopped : 1;
    const std::optional<BootReply> ack = replyFrom(id, 5, Program20Ack);
    if (ack && LittleEndian(ack->Data) == address)
        return 0;
    LogLineRed(Log, QStringLiteral("   ID%1: Programming Error").arg(id));
    return 1;
}

int WifiUpgrade::WifiReadProgress(int id, int &progress) {
    if (exchange(BootFrame::ReadProgress(TcpBootAddress(id)), ProgressSeconds, ReplyWait::Whole) !=
        Exchange::Ok)
        return 1;
    const std::optional<BootReply> reply = replyFrom(id, 1, code(BootCommand::ReadProgress));
    if (!reply)
        return 1;
    progress = reply->Data[0];
    return 0;
}

int WifiUpgrade::followingRow(int row) const {
    const int rows = Image.rowCount();
    for (++row; row <= rows; ++row) {
        const auto i = static_cast<std::size_t>(row - 1);
        if (Image.Numbered[i] || Image.Addresses[i] == 0)
            break;
    }
    return row;
}

int WifiUpgrade::sendBlock(int id, const GridBlock &block, int size, bool last) {
    for (int sends = 1;; ++sends) {
        // Once the last block has gone out the device holds the whole image: a stop leaves its resends to go.
        const bool stoppable = !last || sends == 1;
        if (stoppable && stopHolds())
            return Stopped;
        const int sent = WifiSendBlock20(id, block.Address, block.NextAddress, block.Data.data(), size, last);
        if (sent == 0 || sent == Stopped)
            return sent;
        if (sends == BlockSends)
            return 1;
        // A stop sends a block not the last no more: no wait for it, or no more of one.
        if ((!last && stopHolds()) || (Waits.Wait(BeforeResendMs, !last) && stopHolds()))
            return Stopped;
        reconnect();
        Waits.Wait(AfterReconnectMs);
    }
}

int WifiUpgrade::WifiProgramImage(int id) {
    Tool.TotalSent = 0;
    // Rows and blocks have one width.
    const int size = std::max(Image.Width, SmallestBlock);
    const int gridRows = GridRowCount(Image, false); // HEX only over the air
    const std::uint32_t stop = Tool.Meta.StopAddress.toUInt(nullptr, 0);
    GridBlock block;
    for (int row = 1; ReadGridBlock(row, block, Image, size, stop) == 0; row = followingRow(row)) {
        GridBlock next;
        const bool last = ReadGridBlock(followingRow(row), next, Image, size, stop) != 0;
        const int sent = sendBlock(id, block, size, last);
        if (sent != 0)
            return sent;
        appClock().processEvents();
        Tool.TotalSent += size;
        status(BlockPanel, QStringLiteral("Addr: 0x") + HexDigits(block.Address, 8) +
                               QStringLiteral("   Len: %1").arg(size));
        status(ProgressPanel, QStringLiteral("Processing... %1%").arg(RowPercent(row, 200, gridRows)));
        View.setProgress(RowPercent(row, 100, gridRows));
        appClock().processEvents();
    }
    if (Tool.TotalSent < Tool.Meta.Length20) {
        LogLine(Log, QStringLiteral("TX Total Length Error(0x20)"));
        return 1;
    }
    Tool.TotalSent = Tool.Meta.Length20;
    LogLine(Log, QStringLiteral("   Total Hex Length: %1").arg(Tool.Meta.Length20));
    status(ProgressPanel, QStringLiteral("Processing... 100%"));
    View.setProgress(FullProgress);
    return 0;
}

// Polls the progress until 100: 0 then; 1 after more failed polls than the limit; 2 when the polls ran out,
// or (untilStop) a stop ended a wait between them, which the caller says.
int WifiUpgrade::pollProgress(int polls, int failureLimit, bool showProgress, bool untilStop) {
    int failures = 0;
    for (int poll = 0; poll < polls; ++poll) {
        int progress = 0;
        if (WifiReadProgress(DeviceId, progress) != 0) {
            reconnect();
            if (++failures > failureLimit)
                return 1;
            if (Waits.Wait(AfterFailedPollMs, untilStop))
                return 2;
        } else {
            if (showProgress) {
                View.setProgress(progress);
                status(ProgressPanel, QStringLiteral("Processing... %1%").arg(progress));
            }
            if (progress == FullProgress)
                return 0;
        }
        appClock().processEvents();
        if (Waits.Wait(BetweenPollsMs, untilStop))
            return 2;
    }
    return 2;
}

// Up to three tries of a step, reconnecting after each failed one; a step's Stopped ends them.
int WifiUpgrade::retried(const std::function<int()> &step, bool stopWhenNoConnection,
                         const QString &beforeReconnect) {
    for (int k = 1;; ++k) {
        const int result = step();
        if (result != 1)
            return result;
        if (k == StepTries)
            return 1;
        if (!beforeReconnect.isEmpty())
            eventLine(beforeReconnect);
        if (!reconnect() && stopWhenNoConnection)
            return 2;
        if (!beforeReconnect.isEmpty())
            eventLine(QStringLiteral("connect OK"));
        Waits.Wait(AfterReconnectMs);
    }
}

int WifiUpgrade::RunWifiUpgrade() {
    if (!Tool.Link)
        return 1;
    const HexInfo &meta = Tool.Meta;
    // A block the length byte of Program20 cannot carry would go out as a frame no device can parse.
    if (std::max(Image.Width, SmallestBlock) > BootFrame::MaxProgram20Bytes) {
        LogLineRed(Log, QStringLiteral("   Block Size Error: %1").arg(Image.Width));
        return 1;
    }
    if (connect() != 0) {
        Log.addLine(QStringLiteral("Error - Could not connect"));
        return 1;
    }
    Waits.Wait(FirstSendMs);
    // A step that failed says so; one a stop ended (or, at the bank select, a lost connection) has said why.
    const auto ended = [&](int result, const char *error) {
        if (result == 1)
            Log.addLine(QLatin1String(error));
        return result != 0;
    };
    Log.addLine(QStringLiteral("1. Check PID"));
    if (ended(WifiCheckPid(DeviceId), "1. Check PID - Error"))
        return 1;
    const auto device = static_cast<std::uint32_t>(Tool.ProductIds[DeviceId]);
    if (meta.ProductId.toUInt(nullptr, 0) != device) {
        Log.addLine(QStringLiteral("PID don't match"));
        return 1;
    }
    Log.addLine(QStringLiteral("2. Enter Bootloader Mode"));
    if (ended(WifiEnterBoot1(DeviceId), "2. Enter Bootloader Mode1 - Error") ||
        ended(WifiEnterBoot2(DeviceId), "2. Enter Bootloader Mode2 - Error"))
        return 1;
    // The step after each of these waits sends a frame a stop holds back.
    Waits.WaitUnlessStopped(AfterEnterMs);
    Log.addLine(QStringLiteral("3. Processor Select"));
    if (ended(WifiSelectProcessor(DeviceId, meta.Processor), "3. Processor Select - Error"))
        return 1;
    Waits.WaitUnlessStopped(AfterSelectProcessorMs);
    Log.addLine(QStringLiteral("4. Bank Select"));
    const std::uint32_t start = meta.StartAddress.toUInt(nullptr, 0);
    const int bank =
        retried([&] { return WifiSelectBank(DeviceId, start); }, true, QStringLiteral("Try to connect"));
    if (ended(bank, "4. Bank Select - Error"))
        return 1;
    // A stop that ended the polls holds the first block back before its step begins.
    if (pollProgress(ReadinessPolls, ReadinessFailures, false, true) == 1 || stopHolds())
        return 1;
    Log.addLine(QStringLiteral("5. Programming Data"));
    if (ended(WifiProgramImage(DeviceId), "5. Programming Data - Error"))
        return 1;
    Log.addLine(QStringLiteral("6. Bank Close"));
    const int close = retried([&] { return WifiBankClose(DeviceId); }, true, QString());
    if (close != 0) {
        if (close == 1)
            Log.addLine(QStringLiteral("6. Bank Close - Error"));
        return 1;
    }
    Log.addLine(QStringLiteral("7. Done"));
    if (retried([&] { return WifiDone(DeviceId); }, false, QString()) != 0) {
        Log.addLine(QStringLiteral("7. Done - Error"));
        return 1;
    }
    Log.addLine(QStringLiteral("8. Internal Procedure"));
    // The device finishes its image on its own: the run waits for its word, stop or not.
    if (pollProgress(InternalPolls, InternalFailures, true, false) != 0)
        return 1;
    Log.addLine(QStringLiteral("Upgrade Finish"));
    return 0;
}

} // namespace hvn
