#include "link/tcomm.h"

#include "link/waits.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <algorithm>

namespace hvn {

namespace {

constexpr int LowestBaud = 4800;
constexpr int HighestBaudCode = 3;
// The receive buffer keeps one byte for the closing zero; this many waiting bytes is refused.
constexpr int RxOverflowCount = Tcomm::RxBufferSize - 1;

int speedOf(int baudCode) {
    return LowestBaud << baudCode;
}

// An exception thrown by the OS side of a read or write counts as a failed call.
template <typename Fn, typename R> R guarded(Fn fn, R failed) {
    try {
        return fn();
    } catch (...) {
        return failed;
    }
}

// The message keeps its words first; the path and the system's reason follow when the backend gives one.
QString openFailureText(const QString &portName, const QString &reason) {
    const QString text = QStringLiteral("COM Can't Open");
    if (reason.isEmpty())
        return text;
    if (portName.isEmpty())
        return QStringLiteral("%1: %2").arg(text, reason);
    return QStringLiteral("%1 %2: %3").arg(text, portName, reason);
}

} // namespace

bool SerialBackend::waitReadable(int ms) {
    appClock().sleepMs(ms);
    return true;
}

Tcomm::Tcomm() : Tcomm(makePosixSerialBackend()) {}

Tcomm::Tcomm(std::shared_ptr<SerialBackend> backend) : Backend(std::move(backend)) {}

bool Tcomm::IsOpen() const {
    return Backend && Backend->isOpen();
}

int Tcomm::Open(const QString &portName) {
    if (!Backend)
        return 1;
    Close(); // a second open must not leak the first descriptor
    LastError.clear();
    if (!guarded([&] { return Backend->open(portName); }, false)) {
        LastError = openFailureText(portName, guarded([&] { return Backend->lastError(); }, QString()));
        dialogs().message(LastError);
        return 1;
    }
    if (!guarded([&] { return Backend->configure(LowestBaud); }, false)) {
        Close(); // a port without its line settings is no open port
        return 1;
    }
    BaudRate = LowestBaud;
    PurgeInput();
    guarded(
        [&] {
            Backend->purgeOutput();
            return 0;
        },
        0);
    return 0;
}

int BaudCodeOf(int bitsPerSecond) {
    for (int code = 0; code <= HighestBaudCode; ++code)
        if (speedOf(code) == bitsPerSecond)
            return code;
    return -1;
}

void Tcomm::SetBaud(int baudCode) {
    // Only the codes of the line settings; any other value would shift out of range.
    if (baudCode < 0 || baudCode > HighestBaudCode)
        return;
    BaudRate = speedOf(baudCode);
    if (IsOpen())
        guarded([&] { return Backend->configure(BaudRate); }, false);
}

void Tcomm::Close() {
    if (Backend)
        guarded(
            [&] {
                Backend->close();
                return 0;
            },
            0);
}

int Tcomm::WriteFrame(int n) {
    return WriteBytes(TxFrame.data(), std::min(n, TxFrameSize));
}

int Tcomm::WriteBytes(const std::uint8_t *bytes, int n) {
    if (!IsOpen() || n < 0)
        return 1;
    return guarded([&] { return Backend->write(bytes, n); }, false) ? 0 : 1;
}

int Tcomm::WriteText() {
    const QByteArray text = RadioText.toLocal8Bit();
    return WriteBytes(reinterpret_cast<const std::uint8_t *>(text.constData()),
                      static_cast<int>(text.size()));
}

int Tcomm::BytesWaiting() {
    if (!IsOpen())
        return 0;
    return std::max(0, guarded([&] { return Backend->bytesWaiting(); }, -1));
}

QString Tcomm::FailureReason() const {
    return Backend ? guarded([&] { return Backend->lastError(); }, QString()) : QString();
}

void Tcomm::PurgeInput() {
    if (IsOpen())
        guarded(
            [&] {
                Backend->purgeInput();
                return 0;
            },
            0);
}

bool Tcomm::TakeWaiting(int &taken) {
    const int n = guarded([&] { return Backend->bytesWaiting(); }, -1);
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    if (taken + n >= RxOverflowCount) {
        dialogs().message(QStringLiteral("Rx Size > Buffer ") + QString::number(taken + n));
        PurgeInput();
        RxBuffer.fill(0);
        taken = 0;
        return false;
    }
    const int got = guarded([&] { return Backend->read(RxBuffer.data() + taken, n); }, -1);
    if (got < 0)
        return false;
    taken += std::min(got, n);
    return true;
}

int Tcomm::ReadNow() {
    RxCount = 0;
    if (!IsOpen())
        return 1;
    RxBuffer.fill(0);
    int taken = 0;
    const bool ok = TakeWaiting(taken);
    RxCount = taken;
    return ok ? 0 : 1;
}

int Tcomm::ReadMore() {
    if (!IsOpen())
        return 1;
    int taken = RxCount;
    const bool ok = TakeWaiting(taken);
    RxCount = taken;
    RxBuffer[static_cast<std::size_t>(taken)] = 0;
    return ok ? 0 : 1;
}

int Tcomm::ReadWait(int expected) {
    return ReadWait(expected, ReplyLengthFn(), 1);
}

int Tcomm::WaitReadable(int ms) {
    if (!IsOpen())
        return 1;
    return guarded([&] { return Backend->waitReadable(ms); }, false) ? 0 : 1;
}

int Tcomm::LineMs(int n) const {
    if (BaudRate <= 0 || n <= 0)
        return 0;
    return static_cast<int>((n * 10LL * 1000 + BaudRate - 1) / BaudRate);
}

int Tcomm::ReadWait(int expected, const ReplyLengthFn &replyLength, int waitScale) {
    RxCount = 0;
    FirstByteMs = -1;
    if (!IsOpen())
        return 1;
    RxBuffer.fill(0);
    if (guarded([&] { return Backend->bytesWaiting(); }, -1) < 0)
        return 1;

    int waits = expected < 10 ? 4 : (expected <= 20 ? 6 : 10);
    int taken = 0;
    auto complete = [&] {
        const int known = replyLength ? replyLength(RxBuffer.data(), taken) : 0;
        // A reply that announces more bytes than the request let us expect (a long legacy reply) gets the
        // time those bytes take on the line, plus one step.
        if (known > expected && BaudRate > 0)
            waits = std::max(waits, static_cast<int>(known * 10LL * 1000 / BaudRate / ReadWaitStepMs) + 2);
        return taken >= (known > 0 ? known : expected);
    };

    // The 40 ms steps stay the checkpoints of the wait (its maximum and the two sightings of an exception
    // reply's five bytes); in between, the wait sleeps on the port so a reply is taken as it completes.
    Clock &clock = appClock();
    const qint64 start = clock.nowMs();
    qint64 nextCheck = start + ReadWaitStepMs;
    qint64 nextPump = start + PumpEveryMs;
    int fives = 0;
    for (;;) {
        qint64 now = clock.nowMs();
        if (now >= nextPump) {
            if (waitScale > 0)
                clock.processEvents();
            nextPump += PumpEveryMs;
            continue;
        }
        const int before = taken;
        if (!TakeWaiting(taken))
            return 1;
        if (before == 0 && taken > 0)
            FirstByteMs = clock.nowMs() - LineMs(taken - 1);
        if (complete())
            break;
        if (now >= nextCheck) {
            // Exactly five bytes (an exception reply's length) seen at two checkpoints also ends it.
            if (taken == 5 && ++fives == 2)
                break;
            nextCheck += ReadWaitStepMs;
            continue;
        }
        const qint64 deadline = start + static_cast<qint64>(waits) * ReadWaitStepMs;
        if (now >= deadline)
            break;
        if (WaitReadable(static_cast<int>(std::min({nextPump, nextCheck, deadline}) - now)) != 0)
            return 1;
    }
    RxCount = taken;
    RxBuffer[static_cast<std::size_t>(taken)] = 0;
    return 0;
}

} // namespace hvn
