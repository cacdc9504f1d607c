// The serial line's side of a transaction: plain RTU frames, the read wait that ends once the reply's
// length is reached, and the late guard that keeps a late reply from passing for the next one's.
#include "link/modbus.h"
#include "platform/clock.h"

#include <algorithm>
#include <utility>

namespace hvn {

namespace {

constexpr int PreSendWaitMs = 30;
// After a transaction without a complete reply, the line must be quiet this many characters long before
// the next request, within these bounds.
constexpr int GuardCharacters = 4;
constexpr int ShortestGuardMs = 2;
constexpr int LongestGuardMs = 20;
constexpr int SettleLimitMs = 250;
constexpr int SettlePumpMs = 10;

int serialGuardMs(int bitsPerSecond) {
    if (bitsPerSecond <= 0)
        return LongestGuardMs;
    const int ms = (GuardCharacters * 10 * 1000 + bitsPerSecond - 1) / bitsPerSecond;
    return std::clamp(ms, ShortestGuardMs, LongestGuardMs);
}

} // namespace

class SerialTransport final : public LinkTransport {
public:
    explicit SerialTransport(Modbus &bus) : Bus(bus) {}

    bool addressed() const override { return true; }
    void frameRequest() override { Bus.AppendCrc(); }
    // A window event handler that throws while the line is waited on must not end the poll.
    bool retriesAfterException() const override { return true; }

    // The port is opened anew and set to the device's speed.
    int recoverAfter() override {
        Bus.Port.Close();
        if (Bus.OpenPort() != 0)
            return 1;
        // The tables stop at ID 254; any other ID has no recorded speed (code 0).
        const std::uint8_t id = Bus.CurrentSlaveId;
        Bus.SetBaudCode(id < Bus.BaudCodeById.size() ? Bus.BaudCodeById[id] : 0);
        return 0;
    }

    int guardLate() override {
        Bus.PumpWait(PreSendWaitMs);
        // A device that missed its wait may still answer, and one that handles a request at a time
        // answers the next request only after that: any request to it waits out its late window, or its
        // replies fall behind and one of them passes for a later read of its shape. Another device's reply
        // is told apart by its address, so a scan over absent IDs keeps the short guard.
        // A miss an earlier connection on the line left is waited out before the first request, whatever
        // device it asks.
        const bool earlier = std::exchange(Bus.ListenBeforeFirstRequest, false);
        const bool sameDevice =
            Bus.LineUnsettled && (earlier || Bus.AddressedSlave() == Bus.Line.MissedSlave);
        return Bus.SettleLine(serialGuardMs(Bus.Port.BaudRate), sameDevice, true);
    }

    // Bytes that came before the request belong to no reply of it.
    int purge() override { return Bus.DropEarlierBytes(); }

    int send() override {
        if (Bus.Port.WriteFrame(Bus.TxLength) != 0)
            return 1;
        RequestEndMs = appClock().nowMs() + Bus.Port.LineMs(Bus.TxLength);
        Bus.LogTx();
        return 0;
    }

    void showSent() override { Bus.ShowTxCount(); }

    int receive() override {
        Tcomm &port = Bus.Port;
        const auto soFar = [this](const std::uint8_t *bytes, int count) {
            return Bus.ReplyLength(bytes, count, addressed());
        };
        if (port.ReadWait(Bus.ExpectedReplyLength(), soFar, Bus.WaitScale) != 0)
            return 1;
        const bool whole = complete();
        Bus.LogRx();
        Bus.TakeReply(port.RxBuffer.data(), port.RxCount, addressed());
        const bool own = whole && Bus.ReplyUsable();
        // Refused bytes that begin with the address of the device that missed last are most likely its
        // late reply, come in a wait of another shape; but bytes that fail only their CRC may be this read's
        // own reply, garbled, and tell nothing of how late that miss was.
        if (port.RxCount > 0 && !own && port.RxBuffer[0] == Bus.Line.MissedSlave && !maybeOwnGarbled())
            Bus.heardLateAt(port.FirstByteMs);
        // Bytes refused for their shape, address or CRC are no reply to this read (another read's late
        // reply reaches the length it announces and ends the wait): its own reply may still come.
        Bus.LineUnsettled = !own;
        if (Bus.LineUnsettled) {
            LineLateness &line = Bus.Line;
            line.MissedSlave = Bus.AddressedSlave();
            line.MissedAtMs = appClock().nowMs();
            line.MissedRequestEndMs = RequestEndMs;
            line.MissedReplyMs = port.LineMs(Bus.ExpectedReplyLength());
            line.MissListenedOut = false;
        }
        if (own)
            Bus.Line.Lateness.answered(Bus.AddressedSlave());
        return 0;
    }

    void showCounters() override { Bus.ShowCounters(); }

private:
    // The bytes came from the addressed device and failed their CRC: they can be this read's reply.
    bool maybeOwnGarbled() const {
        return !Bus.LegacyRequestSent() && Bus.Port.RxBuffer[0] == Bus.AddressedSlave() &&
               Bus.CheckResponseCrc() != 1;
    }
    bool complete() const {
        const Tcomm &port = Bus.Port;
        const int known = Bus.ReplyLength(port.RxBuffer.data(), port.RxCount, addressed());
        return port.RxCount > 0 && port.RxCount >= (known > 0 ? known : Bus.ExpectedReplyLength());
    }

    Modbus &Bus;
    // When the last request's last byte left.
    qint64 RequestEndMs = 0;
};

std::unique_ptr<LinkTransport> makeSerialTransport(Modbus &bus) {
    return std::make_unique<SerialTransport>(bus);
}

int Modbus::SettleLine(int guardMs, bool sameDevice, bool learn) {
    if (!LineUnsettled)
        return 0;
    LineUnsettled = false;
    // Whatever came after the last read wait ended is a late reply (or its tail): it is dropped, and the
    // line must then stay quiet for the guard time, so the next request's reply cannot begin with it.
    // Before a request to the device that missed, the line stays quiet until its late reply would have
    // come and gone: a late reply (or a piece of one) would otherwise pass for the next reply when their
    // shapes match.
    Clock &clock = appClock();
    const qint64 start = clock.nowMs();
    // The first miss of a device on the line or after a whole reply from it, and every miss of a device
    // ever heard late, is listened to in full: a lateness that grew after a lost reply is heard, not taken
    // by the next read.
    const bool fullListen = sameDevice && (Line.Lateness.firstMiss(Line.MissedSlave) ||
                                           Line.Lateness.heardLate(Line.MissedSlave));
    qint64 quietUntil = sameDevice ? Line.quietUntilMs(fullListen) : start;
    qint64 lastByte = -1;
    for (;;) {
        if (Port.ReadNow() != 0)
            return 1;
        const qint64 now = clock.nowMs();
        if (Port.RxCount > 0) {
            // Bytes after a quiet gap begin another late reply; its first byte tells its delay.
            const qint64 first = now - Port.LineMs(Port.RxCount - 1);
            if (learn && (lastByte < 0 || first - lastByte > guardMs) && heardLateAt(first) && sameDevice)
                quietUntil = std::max<qint64>(quietUntil, Line.quietUntilMs(false));
            lastByte = now;
        }
        const qint64 until = std::max(quietUntil, lastByte < 0 ? start : lastByte + guardMs);
        // A line that never goes quiet is waited for at most this long past what the miss asks for.
        const qint64 limit = std::max(quietUntil, start) + SettleLimitMs;
        if ((lastByte < 0 && !sameDevice) || now >= std::min(until, limit))
            break;
        if (Port.WaitReadable(
                static_cast<int>(std::min<qint64>(std::min(until, limit) - now, SettlePumpMs))) != 0)
            return 1;
        clock.processEvents();
    }
    if (lastByte >= 0)
        ++LateReplyCount;
    if (sameDevice)
        Line.MissListenedOut = true;
    Port.RxCount = 0;
    Port.RxBuffer.fill(0);
    return 0;
}

bool Modbus::heardLateAt(qint64 firstByteMs) {
    if (!Line.withinListen(firstByteMs))
        return false;
    const int ms = static_cast<int>(std::max<qint64>(0, firstByteMs - Line.MissedRequestEndMs));
    if (!Line.Lateness.sawDelay(Line.MissedSlave, ms))
        return false;
    // Kept in the communication log whatever its panel shows: a device seen later than before.
    Host->appendLogLine(QStringLiteral("Late reply: ID %1, %2 ms").arg(Line.MissedSlave).arg(ms));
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
        heardLateAt(appClock().nowMs() - Port.LineMs(Port.RxCount - 1));
    }
    Port.PurgeInput();
    return 0;
}

} // namespace hvn
