#include "link/modbus.h"

#include "link/command_codes.h"
#include "link/convert.h"
#include "link/crc16.h"
#include "link/waits.h"
#include "platform/clock.h"

#include <QFileInfo>
#include <algorithm>

namespace hvn {

namespace {

constexpr int SlaveZeroPauseMs = 500;
constexpr int ExceptionRetryPauseMs = 1000;
constexpr int RecoveryPeriod = 20;
constexpr int StaleMarkCount = 10;
constexpr int ExceptionReplyLength = 5;
constexpr int EchoReplyLength = 8;
// A legacy reply tells its length in byte 3.
constexpr int LegacyLengthKnownAt = 4;

} // namespace

Modbus::Modbus() : Modbus(makePosixSerialBackend()) {}

Modbus::Modbus(std::shared_ptr<SerialBackend> serialBackend) : Port(std::move(serialBackend)) {
    Transports[TransportSerial] = makeSerialTransport(*this);
    Transports[TransportTcp] = makeTcpTransport(*this);
    Transports[TransportRadio] = makeRadioTransport(*this);
}

LinkTransport *Modbus::transport() const {
    if (TransportMode < 0 || TransportMode >= static_cast<int>(Transports.size()))
        return nullptr;
    return Transports[static_cast<std::size_t>(TransportMode)].get();
}

void Modbus::PumpWait(int ms) {
    // Against a deadline: counted 10 ms steps overrun a little each, and the 30 ms before every request
    // sets the pace of the line.
    WaitUntil(appClock().nowMs() + static_cast<qint64>(ms) * WaitScale);
}

void Modbus::BlockWait(int ms) {
    appClock().sleepMs(ms * WaitScale);
}

void Modbus::ClearReply() {
    ResponseValid = 0;
    ResponseLength = 0;
    ResponseBuffer.fill(0);
}

int Modbus::OpenSerial(const QString &portName) {
    PortName = portName;
    if (OpenPort() != 0)
        return 1;
    Host->setStatusText(StatusPort, QStringLiteral("COM Open"));
    TransportMode = TransportSerial;
    TakeLine(portName);
    return 0;
}

void Modbus::TakeLine(const QString &portName) {
    const QString file = QFileInfo(portName).canonicalFilePath();
    if (LineTaken && LineLatenessMemory::sameLine(LineName, LineFile, portName, file))
        return;
    KeepLine();
    LineName = portName;
    LineFile = file;
    LineTaken = true;
    Line = KnownLines.of(portName, file);
    // A reply the last connection on this line left due may still come: the guard waits it out, from the
    // miss, before the first request goes out.
    LineUnsettled = !Line.owedListens().empty();
    ListenBeforeFirstRequest = LineUnsettled;
}

void Modbus::KeepLine() {
    if (LineTaken)
        KnownLines.keep(LineName, LineFile, Line);
    LineTaken = false;
}

// The port's refusal also goes into the communication log, where it stays after the message box.
int Modbus::OpenPort() {
    if (Port.Open(PortName) == 0)
        return 0;
    if (!Port.LastError.isEmpty())
        Host->appendLogLine(Port.LastError);
    return 1;
}

int Modbus::SetBaudCode(int baudCode) {
    Port.SetBaud(baudCode);
    Host->setStatusText(StatusBaud, QString::number(Port.BaudRate));
    return 0;
}

void Modbus::BuildRequest(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode) {
    auto &f = Port.TxFrame;
    const auto wire = static_cast<std::uint16_t>(address - 1); // address 0 wraps to 0xFFFF
    f[0] = CurrentSlaveId;
    f[1] = functionCode;
    f[2] = static_cast<std::uint8_t>(wire >> 8);
    f[3] = static_cast<std::uint8_t>(wire & 0xFF);
    f[4] = static_cast<std::uint8_t>(countOrValue >> 8);
    f[5] = static_cast<std::uint8_t>(countOrValue & 0xFF);
    if (LinkTransport *t = transport())
        t->frameRequest();
    else
        AppendCrc();
}

void Modbus::AppendCrc() {
    auto &f = Port.TxFrame;
    const std::uint16_t crc = Crc16Modbus(f.data(), 6);
    f[6] = static_cast<std::uint8_t>(crc & 0xFF);
    f[7] = static_cast<std::uint8_t>(crc >> 8);
    TxLength = 8;
}

int Modbus::Request(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode) {
    BuildRequest(address, countOrValue, functionCode);
    LinkTransport *t = transport();
    if (t == nullptr) {
        ClearReply(); // no transport yet: nothing is sent
    } else if (t->retriesAfterException()) {
        int result = 0;
        try {
            result = Transact();
        } catch (...) {
            BlockWait(ExceptionRetryPauseMs);
            try {
                result = Transact();
            } catch (...) {
                Host->lineLost();
                return 1;
            }
        }
        if (result == 1)
            return 1;
    } else if (Transact() == 1) {
        return 1;
    }
    appClock().processEvents();
    return 0;
}

int Modbus::RequestOwn(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode) {
    // Each drop answers one of the device's replies that were due, so this ends.
    for (;;) {
        if (Request(address, countOrValue, functionCode) != 0)
            return 1;
        if (!DroppedByConfirmation)
            return 0;
    }
}

int Modbus::Transact() {
    ModuleUnreachable = false;
    DroppedByConfirmation = false;
    if (Port.TxFrame[0] == 0) {
        ClearReply();
        BlockWait(SlaveZeroPauseMs);
        return 0;
    }
    LinkTransport *t = transport();
    if (t == nullptr) {
        ClearReply();
        return 0;
    }
    const bool recover = FailureCount % RecoveryPeriod == RecoveryPeriod - 1;
    if (recover)
        t->recoverBefore();
    for (int tries = 1;; ++tries) {
        if (Exchange(*t) != 0) {
            Host->lineLost();
            return 1;
        }
        if (!t->again(tries, ResponseLength > 0 && ResponseValid == 1))
            break;
    }
    if (recover && t->recoverAfter() != 0) {
        Host->lineLost();
        return 1;
    }
    t->rest();
    Bookkeeping();
    return 0;
}

int Modbus::Exchange(LinkTransport &t) {
    if (const int guarded = t.guardLate(); guarded != 0)
        return guarded;
    if (t.purge() != 0 || t.send() != 0)
        return 1;
    ++TxCount;
    t.showSent();
    ClearReply();
    if (t.receive() != 0)
        return 1;
    t.showCounters();
    return 0;
}

void Modbus::ShowTxCount() {
    Host->setStatusText(StatusTxCount, QString::number(TxCount));
}

void Modbus::TakeReply(const std::uint8_t *bytes, int count, bool addressed) {
    ResponseLength = std::min(count, ResponseBufferSize);
    if (count <= 0)
        return;
    std::copy_n(bytes, ResponseLength, ResponseBuffer.begin());
    if (LegacyRequestSent()) {
        ResponseValid = CheckLegacyReply(ResponseBuffer.data(), ResponseLength);
        return;
    }
    if (addressed && !ReplyFromAddressedSlave()) {
        ClearReply(); // another device's bytes are no reply to this request
        return;
    }
    ResponseValid = CheckResponseCrc();
    // A read whose length does not match what was asked would show wrong or zero values.
    if (ResponseValid == 1 && !ReplyShapeOk())
        ResponseValid = 0;
}

void Modbus::Bookkeeping() {
    if (ResponseLength == 0) {
        ++NoReplyCount;
        ++FailureCount;
    } else if (ResponseValid == 1) {
        if ((ResponseBuffer[1] & 0x80) != 0)
            ShowException();
        FailureCount = 0;
    } else {
        ++ErrorCount; // a bad reply neither counts as a failure nor ends a run of them
    }
    // What the window shows goes stale alike whether replies are missing or unusable.
    if (ReplyUsable()) {
        if (StaleCount >= StaleMarkCount)
            Host->markValuesRecovered();
        StaleCount = 0;
    } else if (++StaleCount == StaleMarkCount) {
        Host->markValuesStale();
        Host->setStatusText(StatusId, QString());
    }
}

bool Modbus::ReplyUsable() const {
    if (ResponseLength == 0 || ResponseValid != 1)
        return false;
    if (LegacyRequestSent())
        return true;
    const std::uint8_t function = Port.TxFrame[1];
    return ResponseBuffer[1] == function || ResponseBuffer[1] == (function | 0x80);
}

bool Modbus::ReplyEchoesRequest() const {
    const std::uint8_t function = Port.TxFrame[1];
    if ((function != 5 && function != 6 && function != 15 && function != 16) || ResponseBuffer[1] != function)
        return true;
    return ResponseLength == EchoReplyLength &&
           std::equal(Port.TxFrame.begin() + 2, Port.TxFrame.begin() + 6, ResponseBuffer.begin() + 2);
}

bool Modbus::ExceptionReplied(std::uint8_t functionCode) const {
    return ResponseValid == 1 && ResponseLength >= ExceptionReplyLength &&
           ResponseBuffer[1] == (functionCode | 0x80);
}

void Modbus::PostCommand(int command, CommandWords words, const QString &caption) {
    // Nothing of the command it replaces stays: not its device, nor its words or string switches.
    PendingCommand.clear();
    PendingCommand.Command = command;
    PendingCommand.Address = words.Address;
    PendingCommand.Value = words.Value;
    PendingCommand.Value2 = words.Value2;
    PendingCommand.ForId = PendingCommandCode::ForSelectedDevice(command) ? host().commandTarget() : -1;
    PendingCommand.Caption = caption;
}

QString Modbus::LinkFailureText() const {
    if (TransportMode == TransportTcp)
        return TcpHost + QLatin1Char(':') + TcpPort + QStringLiteral(": ") +
               (Client.LastError.isEmpty() ? QStringLiteral("no connection to the module")
                                           : Client.LastError);
    const QString reason = Port.FailureReason();
    return PortName + QStringLiteral(": ") +
           (reason.isEmpty() ? QStringLiteral("the port stopped working") : reason);
}

void Modbus::NewConnection() {
    KeepLine();
    Line = LineLateness();
    LineUnsettled = false;
    ListenBeforeFirstRequest = false;
    StaleCount = 0;
}

std::uint8_t Modbus::AddressedSlave() const {
    return LegacyRequestSent() ? Port.TxFrame[2] : Port.TxFrame[0];
}

int Modbus::ExpectedReplyLength() const {
    const std::uint8_t function = Port.TxFrame[1];
    const int c = Port.TxFrame[5];
    if (function == 3 || function == 4)
        return 2 * c + 5;
    if (function == 1)
        return c + 5;
    return TxLength;
}

// The full length of the reply to the last request once its first bytes tell it (0 while unknown).
// addressed: the reply must start with the addressed ID (serial line); without it (TCP, the module answers
// for every ID) bytes that fit no reply to this request are taken as they came.
int Modbus::ReplyLength(const std::uint8_t *bytes, int count, bool addressed) const {
    const int foreign = addressed ? 0 : count;
    if (LegacyRequestSent()) {
        const int length = LegacyReplyLength(bytes, count);
        return length == 0 && count >= LegacyLengthKnownAt ? foreign : length;
    }
    const std::uint8_t function = Port.TxFrame[1];
    if (count < 2 || (addressed && bytes[0] != Port.TxFrame[0]))
        return 0;
    if (bytes[1] == (function | 0x80))
        return ExceptionReplyLength;
    if (bytes[1] != function)
        return foreign;
    if (function == 1 || function == 3 || function == 4)
        return count >= 3 ? std::min(bytes[2] + 5, ExpectedReplyLength()) : 0;
    if (!addressed)
        return ExpectedReplyLength();
    if (function == 5 || function == 6)
        return EchoReplyLength;
    return 0;
}

bool Modbus::ReplyFromAddressedSlave() const {
    return ResponseBuffer[0] == Port.TxFrame[0];
}

bool Modbus::ReplyShapeOk() const {
    const std::uint8_t function = ResponseBuffer[1];
    if (function != Port.TxFrame[1])
        return true; // exception replies and foreign function codes are judged by the caller
    const int byteCount = ResponseBuffer[2];
    if (function == 3 || function == 4)
        return ResponseLength == 2 * Port.TxFrame[5] + 5 && byteCount == ResponseLength - 5;
    if (function == 1) {
        // Packed (one bit per coil) or one byte per coil.
        const int coils = (Port.TxFrame[4] << 8) | Port.TxFrame[5];
        const bool countOk = byteCount == (coils + 7) / 8 || byteCount == coils;
        return countOk && ResponseLength == byteCount + 5;
    }
    return true;
}

// A panel that stays "??" while the line works is often a register the device refuses: the count and the
// last refusal say which.
void Modbus::ShowException() {
    ++ExceptionCount;
    const int number = (Port.TxFrame[2] << 8 | Port.TxFrame[3]) + 1;
    Host->setStatusText(StatusExceptions, QStringLiteral("Exception:%1 (ID%2 F%3 %4 code %5)")
                                              .arg(ExceptionCount)
                                              .arg(ResponseBuffer[0])
                                              .arg(ResponseBuffer[1] & 0x7F)
                                              .arg(number)
                                              .arg(ResponseBuffer[2]));
}

void Modbus::ShowCounters() {
    Host->setStatusText(StatusCounters, QStringLiteral("NoRx/Error:%1/%2").arg(NoReplyCount).arg(ErrorCount));
}

std::uint8_t Modbus::CheckResponseCrc() const {
    if (ResponseLength < 4)
        return 0;
    return CheckRadioFrameCrc(ResponseBuffer.data(), std::min(ResponseLength, ResponseBufferSize));
}

std::uint8_t Modbus::CheckRadioFrameCrc(const std::uint8_t *bytes, int length) {
    if (bytes == nullptr || length <= 3)
        return 0;
    const std::uint16_t crc = Crc16Modbus(bytes, length - 2);
    return (bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8)) ? 1 : 0;
}

void Modbus::LogTx() {
    if (!Host->frameLogShown())
        return;
    const int n = std::clamp(TxLength, 0, Tcomm::TxFrameSize);
    Host->appendLogLine(QStringLiteral("Tx:%1:").arg(TxLength) + HexBytes(Port.TxFrame.data(), n));
}

void Modbus::LogRx() {
    if (Port.RxCount <= 3 || !Host->frameLogShown())
        return;
    Host->appendLogLine(QStringLiteral("Rx:%1:").arg(Port.RxCount) +
                        HexBytes(Port.RxBuffer.data(), Port.RxCount));
}

void Modbus::LogRxText() {
    if (Port.RxCount <= 3 || !Host->frameLogShown())
        return;
    QString s = QStringLiteral("Rx:%1:").arg(Port.RxCount);
    for (int i = 0; i < Port.RxCount; ++i)
        s += QLatin1Char(' ') +
             QChar(QLatin1Char(static_cast<char>(Port.RxBuffer[static_cast<std::size_t>(i)])));
    Host->appendLogLine(s);
}

void Modbus::LogResponse() {
    if (ResponseLength <= 3 || !Host->frameLogShown())
        return;
    Host->appendLogLine(QStringLiteral("Rx:%1:").arg(ResponseLength) +
                        HexBytes(ResponseBuffer.data(), ResponseLength));
}

} // namespace hvn
