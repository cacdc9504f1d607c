#include "link/modbus.h"

#include "link/convert.h"
#include "link/crc16.h"
#include "link/waits.h"
#include "platform/clock.h"

#include <algorithm>

namespace hvn {

namespace {

constexpr int SlaveZeroPauseMs = 500;
constexpr int ExceptionRetryPauseMs = 1000;
constexpr int PreSendWaitMs = 30;
constexpr int TcpPauseMs = 250;
constexpr int RecoveryPeriod = 20;
constexpr int StaleMarkCount = 10;
constexpr int ExceptionReplyLength = 5;
constexpr int EchoReplyLength = 8;
// A legacy reply tells its length in byte 3.
constexpr int LegacyLengthKnownAt = 4;
// After a transaction without a complete reply, the line must be quiet this many characters long before
// the next request, within these bounds.
constexpr int GuardCharacters = 4;
constexpr int ShortestGuardMs = 2;
constexpr int LongestGuardMs = 20;
constexpr int SettleLimitMs = 250;
constexpr int SettlePumpMs = 10;

constexpr int StatusId = 0;
constexpr int StatusBaud = 1;
constexpr int StatusTxCount = 3;
constexpr int StatusPort = 4;
constexpr int StatusCounters = 5;

int serialGuardMs(int bitsPerSecond) {
    if (bitsPerSecond <= 0)
        return LongestGuardMs;
    const int ms = (GuardCharacters * 10 * 1000 + bitsPerSecond - 1) / bitsPerSecond;
    return std::clamp(ms, ShortestGuardMs, LongestGuardMs);
}

// The port's refusal also goes into the communication log, where it stays after the message box.
int openPortLogged(Tcomm &port, LinkHost &host, const QString &name) {
    if (port.Open(name) == 0)
        return 0;
    if (!port.LastError.isEmpty())
        host.appendLogLine(port.LastError);
    return 1;
}

} // namespace

Modbus::Modbus() : Modbus(makePosixSerialBackend()) {}

Modbus::Modbus(std::shared_ptr<SerialBackend> serialBackend) : Port(std::move(serialBackend)) {}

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
    if (openPortLogged(Port, *Host, portName) != 0)
        return 1;
    Host->setStatusText(StatusPort, QStringLiteral("COM Open"));
    TransportMode = TransportSerial;
    return 0;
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
    if (TransportMode != TransportRadio) {
        const std::uint16_t crc = Crc16Modbus(f.data(), 6);
        f[6] = static_cast<std::uint8_t>(crc & 0xFF);
        f[7] = static_cast<std::uint8_t>(crc >> 8);
        TxLength = 8;
        return;
    }
    const auto hz = static_cast<std::uint32_t>(RadioFrequency);
    for (int i = 0; i < 4; ++i)
        f[static_cast<std::size_t>(6 + i)] = static_cast<std::uint8_t>(hz >> (24 - 8 * i));
    f[10] = 0xFF;
    const std::uint16_t crc = Crc16Modbus(f.data(), 11);
    f[11] = static_cast<std::uint8_t>(crc & 0xFF);
    f[12] = static_cast<std::uint8_t>(crc >> 8);
    Port.RadioText = QStringLiteral("rf tx ") + HexBytes(f.data(), RadioFrameLength, false);
}

int Modbus::Request(std::uint16_t address, std::uint16_t countOrValue, std::uint8_t functionCode) {
    BuildRequest(address, countOrValue, functionCode);
    if (TransportMode == TransportSerial) {
        int result = 0;
        try {
            result = Transact();
        } catch (...) {
            BlockWait(ExceptionRetryPauseMs);
            try {
                result = Transact();
            } catch (...) {
                return 1;
            }
        }
        if (result == 1)
            return 1;
    } else if (TransportMode == TransportTcp || TransportMode == TransportRadio) {
        if (Transact() == 1)
            return 1;
    } else {
        ClearReply(); // no transport yet: nothing is sent
    }
    appClock().processEvents();
    return 0;
}

int Modbus::Transact() {
    if (Port.TxFrame[0] == 0) {
        ClearReply();
        BlockWait(SlaveZeroPauseMs);
        return 0;
    }
    switch (TransportMode) {
    case TransportSerial: {
        const bool recover = FailureCount % RecoveryPeriod == RecoveryPeriod - 1;
        if (ExchangeSerial() == 1)
            return 1;
        if (recover) {
            Port.Close();
            if (openPortLogged(Port, *Host, PortName) != 0)
                return 1;
            // The tables stop at ID 254; any other ID has no recorded speed (code 0).
            SetBaudCode(CurrentSlaveId < BaudCodeById.size() ? BaudCodeById[CurrentSlaveId] : 0);
        }
        break;
    }
    case TransportTcp:
        if (ExchangeTcp() != 0)
            return 1;
        appClock().processEvents();
        BlockWait(TcpPauseMs);
        break;
    case TransportRadio:
        if (TransactRadio() == 1)
            return 1;
        break;
    default:
        ClearReply();
        return 0;
    }
    Bookkeeping();
    return 0;
}

int Modbus::TransactRadio() {
    if (FailureCount % RecoveryPeriod == RecoveryPeriod - 1)
        InitRadioModem();
    if (ExchangeRadio() == 1)
        return 1;
    if (ResponseLength > 0 && ResponseValid == 1) {
        SetModemFrequency(RadioFrequency);
        return 0;
    }
    SetModemFrequency(ModemFrequency == RadioFrequency ? RadioFallbackFrequency : RadioFrequency);
    if (ExchangeRadio() == 1)
        return 1;
    if (ResponseLength > 0 && ResponseValid == 1 && ModemFrequency == RadioFallbackFrequency)
        SetModemFrequency(RadioFrequency);
    return 0;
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

bool Modbus::ExceptionReplied(std::uint8_t functionCode) const {
    return ResponseValid == 1 && ResponseLength >= ExceptionReplyLength &&
           ResponseBuffer[1] == (functionCode | 0x80);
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

bool Modbus::SerialReplyComplete() const {
    const int known = ReplyLength(Port.RxBuffer.data(), Port.RxCount, true);
    return Port.RxCount > 0 && Port.RxCount >= (known > 0 ? known : ExpectedReplyLength());
}

std::uint8_t Modbus::AddressedSlave() const {
    return LegacyRequestSent() ? Port.TxFrame[2] : Port.TxFrame[0];
}

int Modbus::SettleLine(int guardMs, bool sameDevice) {
    if (!LineUnsettled)
        return 0;
    LineUnsettled = false;
    // Whatever came after the last read wait ended is a late reply (or its tail): it is dropped, and the
    // line must then stay quiet for the guard time, so the next request's reply cannot begin with it.
    // Before a request to the device that missed, the line must stay quiet for its late window, from the
    // missed wait or the last late byte: a late reply (or a piece of one) would otherwise pass for the
    // next reply when their shapes match.
    Clock &clock = appClock();
    const qint64 start = clock.nowMs();
    // The first miss of a device in a connection, or after a whole reply from it, is listened to in full,
    // so its lateness is seen at all.
    const bool firstListen = sameDevice && Lateness.firstMiss(UnsettledSlave);
    const qint64 listenUntil = firstListen ? UnsettledAtMs + LatenessGuard::FirstListenMs : 0;
    int lateWindowMs = sameDevice ? Lateness.windowMs(UnsettledSlave) : 0;
    const qint64 limit =
        start + SettleLimitMs + std::max(lateWindowMs, firstListen ? LatenessGuard::FirstListenMs : 0);
    qint64 quietSince = sameDevice ? UnsettledAtMs : start;
    bool late = false;
    for (;;) {
        if (Port.ReadNow() != 0)
            return 1;
        const qint64 now = clock.nowMs();
        if (Port.RxCount > 0) {
            late = true;
            quietSince = now;
            if (TransportMode == TransportSerial &&
                noteLateness(UnsettledSlave, static_cast<int>(now - UnsettledAtMs)) && sameDevice)
                lateWindowMs = Lateness.windowMs(UnsettledSlave);
        }
        const int quietMs = std::max(guardMs, lateWindowMs);
        if ((!late && !sameDevice) || (now - quietSince >= quietMs && now >= listenUntil) || now >= limit)
            break;
        const qint64 until = std::min(std::max(quietSince + quietMs, listenUntil), limit);
        if (Port.WaitReadable(static_cast<int>(std::min<qint64>(until - now, SettlePumpMs))) != 0)
            return 1;
        clock.processEvents();
    }
    if (late)
        ++LateReplyCount;
    Port.RxCount = 0;
    Port.RxBuffer.fill(0);
    return 0;
}

bool Modbus::noteLateness(std::uint8_t id, int ms) {
    if (!Lateness.sawLate(id, ms))
        return false;
    // Kept in the communication log whatever its panel shows: a device seen later than before.
    Host->appendLogLine(QStringLiteral("Late reply: ID %1, %2 ms").arg(id).arg(ms));
    return true;
}

int Modbus::DropEarlierBytes() {
    // Bytes that came after the last wait ended and were not waited out: most likely the late reply of the
    // last device that missed its wait. They tell how late it can be, or it would not be seen at all when
    // its late replies keep landing between other requests.
    if (Port.ReadNow() != 0)
        return 1;
    if (Port.RxCount > 0) {
        ++LateReplyCount;
        const qint64 sinceMiss = appClock().nowMs() - LastMissedAtMs;
        if (LastMissedSlave != 0 && sinceMiss <= LatenessGuard::FirstListenMs)
            noteLateness(LastMissedSlave, static_cast<int>(sinceMiss));
    }
    Port.PurgeInput();
    return 0;
}

void Modbus::NewConnection() {
    Lateness.reset();
    LastMissedSlave = 0;
    LineUnsettled = false;
    StaleCount = 0;
}

int Modbus::ExchangeSerial() {
    PumpWait(PreSendWaitMs);
    // A device that missed its wait may still answer, and one that handles a request at a time answers
    // the next request only after that: any request to it waits out its late window, or its replies fall
    // behind and one of them passes for a later read of its shape. Another device's reply is told apart
    // by its address, so a scan over absent IDs keeps the short guard.
    const bool sameDevice = LineUnsettled && AddressedSlave() == UnsettledSlave;
    if (SettleLine(serialGuardMs(Port.BaudRate), sameDevice) != 0)
        return 1;
    // Bytes that came before the request belong to no reply of it.
    if (DropEarlierBytes() != 0)
        return 1;
    if (Port.WriteFrame(TxLength) != 0)
        return 1;
    LogTx();
    ++TxCount;
    Host->setStatusText(StatusTxCount, QString::number(TxCount));
    ClearReply();

    const auto soFar = [this](const std::uint8_t *bytes, int count) {
        return ReplyLength(bytes, count, true);
    };
    if (Port.ReadWait(ExpectedReplyLength(), soFar, WaitScale) != 0)
        return 1;
    LineUnsettled = !SerialReplyComplete();
    if (LineUnsettled) {
        UnsettledSlave = AddressedSlave();
        UnsettledAtMs = appClock().nowMs();
        LastMissedSlave = UnsettledSlave;
        LastMissedAtMs = UnsettledAtMs;
    }
    LogRx();

    if (Port.RxCount > 0) {
        const bool legacy = LegacyRequestSent();
        ResponseLength = std::min<int>(Port.RxCount, ResponseBufferSize);
        std::copy_n(Port.RxBuffer.begin(), ResponseLength, ResponseBuffer.begin());
        if (!legacy && !ReplyFromAddressedSlave()) {
            ClearReply(); // another device's bytes are no reply to this request
        } else {
            ResponseValid =
                legacy ? CheckLegacyReply(ResponseBuffer.data(), ResponseLength) : CheckResponseCrc();
            if (ResponseValid == 1 && !legacy && !ReplyShapeOk())
                ResponseValid = 0;
            if (ResponseValid == 1 && !LineUnsettled)
                Lateness.answered(AddressedSlave());
        }
    }
    ShowCounters();
    return 0;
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
    if (TransportMode == TransportRadio) {
        Host->appendLogLine(QStringLiteral("Tx:%1:").arg(Port.RadioText.size()) + Port.RadioText);
        return;
    }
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
