/*
 * Plays a serial port whose input is a queue of byte pieces scheduled on the application clock. A
 * write schedules the next scripted reply relative to itself, or hands the bytes to OnWrite. Each
 * read-side call first moves the pieces that are due into the arrived buffer. Failure switches are
 * checked at the top of each call, before anything is counted or recorded.
 */
#include "tests/support/scripted_serial.h"

#include "link/crc16.h"
#include "platform/clock.h"

#include <algorithm>
#include <stdexcept>

namespace hvn::test {

void ScriptedSerial::deliverAt(qint64 ms, const QByteArray &bytes) {
    // Without a line speed the piece arrives whole at ms.
    if (LineBitsPerSecond <= 0) {
        Pending.push_back({ms, bytes});
        return;
    }
    const qint64 n = bytes.size();
    // Each byte becomes its own piece, the last at ms and each earlier one 10 bits' time before
    // it. At 9600 bps three bytes land at ms-2, ms-1 and ms, as 20000/9600 and 10000/9600 truncate
    // to 2 and 1.
    for (qint64 i = 0; i < n; ++i)
        Pending.push_back({ms - (n - 1 - i) * 10 * 1000 / LineBitsPerSecond, bytes.mid(i, 1)});
}

void ScriptedSerial::deliverFrom(qint64 ms, const QByteArray &bytes) {
    // The time of the n-1 later bytes is added, which puts the first byte at ms by the same
    // truncated formula.
    deliverAt(ms + lineMs(bytes.size() - 1), bytes);
}

void ScriptedSerial::queueReply(const QByteArray &bytes, int delayMs) {
    Replies.push_back({{delayMs, bytes}});
}

void ScriptedSerial::queueReply(Reply pieces) {
    Replies.push_back(std::move(pieces));
}

void ScriptedSerial::queueSilence() {
    // An empty reply is used up by one write and delivers nothing, so later replies stay paired
    // with later writes.
    Replies.emplace_back();
}

int ScriptedSerial::eventCount(const QString &what) const {
    return static_cast<int>(
        std::count_if(Events.begin(), Events.end(), [&](const Event &e) { return e.what == what; }));
}

void ScriptedSerial::record(const QString &what) {
    Events.push_back({appClock().nowMs(), what});
}

bool ScriptedSerial::open(const QString &name) {
    if (FailOpen)
        return false;
    Open = true;
    ++Opens;
    record(QStringLiteral("open ") + name);
    return true;
}

void ScriptedSerial::close() {
    if (!Open)
        return;
    Open = false;
    ++Closes;
    record(QStringLiteral("close"));
}

bool ScriptedSerial::configure(int bitsPerSecond) {
    if (FailConfigure)
        return false;
    Speeds.push_back(bitsPerSecond);
    record(QStringLiteral("speed %1").arg(bitsPerSecond));
    return true;
}

bool ScriptedSerial::write(const std::uint8_t *data, int n) {
    if (ThrowOnWrite)
        throw std::runtime_error("scripted write fault");
    if (FailWrite)
        return false;
    const qint64 now = appClock().nowMs();
    const QByteArray bytes(reinterpret_cast<const char *>(data), n);
    Writes.push_back({now, bytes, appClock().nowUs()});
    record(QStringLiteral("write"));
    // With OnWrite set, the reply queue is left untouched.
    if (OnWrite) {
        OnWrite(*this, bytes);
        return true;
    }
    if (Replies.empty())
        return true;
    const Reply reply = Replies.front();
    Replies.pop_front();
    for (const Piece &p : reply)
        deliverAt(now + p.delayMs, p.bytes);
    return true;
}

void ScriptedSerial::takeDue() {
    const qint64 now = appClock().nowMs();
    // The sort is stable, so single bytes that round to the same millisecond arrive in the order
    // they were scheduled.
    std::stable_sort(Pending.begin(), Pending.end(),
                     [](const Scheduled &a, const Scheduled &b) { return a.atMs < b.atMs; });
    auto it = Pending.begin();
    for (; it != Pending.end() && it->atMs <= now; ++it)
        Arrived += it->bytes;
    Pending.erase(Pending.begin(), it);
}

int ScriptedSerial::bytesWaiting() {
    ++Queries;
    if (FailQuery)
        return -1;
    // A forced count skips taking due bytes and can differ from what read returns; purgeInput
    // clears it.
    if (ReportWaiting >= 0)
        return ReportWaiting;
    takeDue();
    return static_cast<int>(Arrived.size());
}

int ScriptedSerial::read(std::uint8_t *data, int n) {
    if (FailRead)
        return -1;
    takeDue();
    const int k = std::min(n, static_cast<int>(Arrived.size()));
    std::copy_n(Arrived.constData(), k, data);
    Arrived.remove(0, k);
    return k;
}

void ScriptedSerial::purgeInput() {
    takeDue();
    Arrived.clear();
    ReportWaiting = -1;
    ++InputPurges;
    record(QStringLiteral("purge in"));
}

bool ScriptedSerial::waitReadable(int ms) {
    if (HangUp)
        return false;
    // Returns true both when bytes came and when ms ran out without any. Only HangUp gives false,
    // and it does so without moving the clock.
    for (int waited = 0; waited < ms; ++waited) {
        takeDue();
        if (!Arrived.isEmpty())
            return true;
        appClock().sleepMs(1);
    }
    return true;
}

void ScriptedSerial::purgeOutput() {
    record(QStringLiteral("purge out"));
}

QByteArray withCrc(const QByteArray &bytes) {
    const std::uint16_t crc = Crc16Modbus(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                          static_cast<int>(bytes.size()));
    QByteArray out = bytes;
    // The CRC goes low byte first, as Modbus RTU frames carry it.
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

QByteArray fromHex(const char *hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

} // namespace hvn::test
