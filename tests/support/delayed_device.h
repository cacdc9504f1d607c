#pragma once
// A device on a scripted serial line that answers each read with the registers' own addresses as their
// words and each write with its echo, a scripted delay after the request's last byte, or not at all. A
// read showing another address took another read's reply.
#include "link/modbus.h"
#include "platform/clock.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <QByteArray>
#include <functional>
#include <memory>

namespace hvn::test {

// A read reply whose words are the addresses read.
inline QByteArray ownAddresses(const QByteArray &request) {
    const auto *b = reinterpret_cast<const std::uint8_t *>(request.constData());
    const int first = ((b[2] << 8) | b[3]) + 1;
    const int count = (b[4] << 8) | b[5];
    QByteArray reply;
    reply.append(static_cast<char>(b[0]))
        .append(static_cast<char>(b[1]))
        .append(static_cast<char>(2 * count));
    for (int i = 0; i < count; ++i) {
        const auto word = static_cast<std::uint16_t>(first + i);
        reply.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
    }
    return withCrc(reply);
}

// How request k is answered.
enum class ReplyKind { Data, Exception, Garbled };
// Request k's reply leaves delayOf(k) ms after the request's last byte (its first byte then); < 0: lost.
using Delays = std::function<int(int)>;
using Kinds = std::function<ReplyKind(int)>;

// A write (functions 5, 6, 15 and 16) is answered by its echo: its ID, function, address and value or count.
inline bool isWrite(const QByteArray &request) {
    const int function = static_cast<std::uint8_t>(request[1]);
    return function == 5 || function == 6 || function == 15 || function == 16;
}

inline QByteArray replyOfKind(const QByteArray &request, ReplyKind kind) {
    if (kind == ReplyKind::Data && isWrite(request))
        return withCrc(request.left(6));
    if (kind == ReplyKind::Exception) {
        QByteArray reply;
        reply.append(request[0]).append(static_cast<char>(request[1] | 0x80)).append(static_cast<char>(2));
        return withCrc(reply);
    }
    QByteArray reply = ownAddresses(request);
    if (kind == ReplyKind::Garbled)
        reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x5A);
    return reply;
}

// againOf(k): request k's reply is sent a second time that many ms after the first leaves (< 0: once).
inline void answerWith(
    ScriptedSerial &port, const Delays &delayOf, int bps,
    const Kinds &kindOf = [](int) { return ReplyKind::Data; },
    const Delays &againOf = [](int) { return -1; }) {
    port.LineBitsPerSecond = bps;
    port.OnWrite = [delayOf, kindOf, againOf, k = 0](ScriptedSerial &s, const QByteArray &request) mutable {
        const int n = k++;
        const int delayMs = delayOf(n);
        if (delayMs < 0)
            return;
        const qint64 requestEnd = appClock().nowMs() + s.lineMs(request.size());
        const QByteArray reply = replyOfKind(request, kindOf(n));
        s.deliverFrom(requestEnd + delayMs, reply);
        if (const int againMs = againOf(n); againMs >= 0)
            s.deliverFrom(requestEnd + delayMs + againMs, reply);
    };
}

// A scripted line of its own with a master on it, device 1 addressed, at the baud code given.
struct FreshLine {
    explicit FreshLine(int baudCode) {
        Seen.FrameLogShown = false;
        Bus.setHost(&Seen);
        Opened = Bus.OpenSerial(QStringLiteral("/dev/ttyScripted0")) == 0;
        Bus.SetBaudCode(baudCode);
        Bus.CurrentSlaveId = 1;
    }
    std::shared_ptr<ScriptedSerial> Port = std::make_shared<ScriptedSerial>();
    RecordingLinkHost Seen; // outlives the master that reports to it
    Modbus Bus{Port};
    bool Opened = false;
};

} // namespace hvn::test
