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
        Bus.LineUnsettled = !complete();
        if (Bus.LineUnsettled) {
            Bus.Line.MissedSlave = Bus.AddressedSlave();
            Bus.Line.MissedAtMs = appClock().nowMs();
            Bus.Line.MissListenedOut = false;
        }
        Bus.LogRx();
        Bus.TakeReply(port.RxBuffer.data(), port.RxCount, addressed());
        if (Bus.ResponseValid == 1 && !Bus.LineUnsettled)
            Bus.Line.Lateness.answered(Bus.AddressedSlave());
        return 0;
    }

    void showCounters() override { Bus.ShowCounters(); }

private:
    bool complete() const {
        const Tcomm &port = Bus.Port;
        const int known = Bus.ReplyLength(port.RxBuffer.data(), port.RxCount, addressed());
        return port.RxCount > 0 && port.RxCount >= (known > 0 ? known : Bus.ExpectedReplyLength());
    }

    Modbus &Bus;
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
    // Before a request to the device that missed, the line must stay quiet for its late window, from the
    // missed wait or the last late byte: a late reply (or a piece of one) would otherwise pass for the
    // next reply when their shapes match.
    Clock &clock = appClock();
    const qint64 start = clock.nowMs();
    // The first miss of a device on the line or after a whole reply from it, and every miss after late
    // bytes from it, is listened to in full, so a lateness beyond what was seen is seen at all.
    const bool heardLate = sameDevice && Line.Lateness.heardLateSinceListen(Line.MissedSlave);
    const bool fullListen = sameDevice && (Line.Lateness.firstMiss(Line.MissedSlave) || heardLate);
    const qint64 listenUntil = fullListen ? Line.MissedAtMs + LatenessGuard::FirstListenMs : 0;
    int lateWindowMs = sameDevice ? Line.Lateness.windowMs(Line.MissedSlave) : 0;
    const qint64 limit =
        start + SettleLimitMs + std::max(lateWindowMs, fullListen ? LatenessGuard::FirstListenMs : 0);
    qint64 quietSince = sameDevice ? Line.MissedAtMs : start;
    bool late = false;
    for (;;) {
        if (Port.ReadNow() != 0)
            return 1;
        const qint64 now = clock.nowMs();
        if (Port.RxCount > 0) {
            late = true;
            quietSince = now;
            if (learn && noteLateness(Line.MissedSlave, static_cast<int>(now - Line.MissedAtMs)) &&
                sameDevice)
                lateWindowMs = Line.Lateness.windowMs(Line.MissedSlave);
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
    if (sameDevice)
        Line.MissListenedOut = true;
    Port.RxCount = 0;
    Port.RxBuffer.fill(0);
    return 0;
}

bool Modbus::noteLateness(std::uint8_t id, int ms) {
    if (!Line.Lateness.sawLate(id, ms))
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
        const qint64 sinceMiss = appClock().nowMs() - Line.MissedAtMs;
        if (Line.MissedSlave != 0 && sinceMiss <= LatenessGuard::FirstListenMs)
            noteLateness(Line.MissedSlave, static_cast<int>(sinceMiss));
    }
    Port.PurgeInput();
    return 0;
}

} // namespace hvn
