// The serial line's side of a transaction: plain RTU frames, the read wait that ends once the reply's
// length is reached, and the late guard that keeps a late reply from passing for the next one's.
#include "link/modbus.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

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

bool isWriteFunction(std::uint8_t function) {
    return function == 5 || function == 6 || function == 15 || function == 16;
}

// A function a reply can have: a read's, a write's, or the exception of either.
bool isReplyFunction(std::uint8_t function) {
    const auto plain = static_cast<std::uint8_t>(function & 0x7F);
    return (plain >= 1 && plain <= 4) || isWriteFunction(plain);
}

// The bytes a listen heard and when each came.
struct HeardLine {
    std::vector<std::uint8_t> Bytes;
    std::vector<qint64> AtMs;

    // The length a frame at tells by its own bytes (0 while they tell none): an exception reply, a read's
    // reply by its byte count, a write's echo.
    std::size_t toldLength(std::size_t at) const {
        if (at + 1 >= Bytes.size())
            return 0;
        const std::uint8_t function = Bytes[at + 1];
        if ((function & 0x80) != 0)
            return 5;
        if (function >= 1 && function <= 4)
            return at + 2 < Bytes.size() ? Bytes[at + 2] + 5u : 0;
        return isWriteFunction(function) ? 8 : 0;
    }

    // The frame at, length bytes long, is a whole reply: a function a reply can have, at the length its
    // bytes tell.
    bool isReply(std::size_t at, std::size_t length) const {
        return length > 1 && isReplyFunction(Bytes[at + 1]) && toldLength(at) == length;
    }

    // Each frame's first byte and length, told apart by their own bytes: replies sent back to back are two
    // frames. Bytes that tell no length run to the next quiet gap.
    void forEachFrame(int guardMs, const std::function<void(std::size_t, std::size_t)> &onFrame) const {
        std::size_t at = 0;
        while (at < Bytes.size()) {
            std::size_t length = toldLength(at);
            if (length == 0) {
                std::size_t end = at + 1;
                while (end < Bytes.size() && AtMs[end] - AtMs[end - 1] <= guardMs)
                    ++end;
                length = end - at;
            }
            length = std::min(length, Bytes.size() - at);
            onFrame(at, length);
            at += length;
        }
    }

    // Anywhere in what was heard: id followed by a function a reply can have.
    bool hasReplyOf(std::uint8_t id) const {
        for (std::size_t i = 0; i + 1 < Bytes.size(); ++i)
            if (Bytes[i] == id && isReplyFunction(Bytes[i + 1]))
                return true;
        return false;
    }
};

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
        // answers the next request only after that: any request to it waits out its late window, whatever
        // other devices were asked since. Another device's reply is told apart by its address, so a scan
        // over absent IDs keeps the short guard. A miss an earlier connection on the line left is waited
        // out before the first request, whatever device it asks.
        const std::uint8_t id = Bus.AddressedSlave();
        std::vector<std::uint8_t> owed;
        if (std::exchange(Bus.ListenBeforeFirstRequest, false))
            owed = Bus.Line.owedListens();
        else if (Bus.Line.Devices[id].ListenOwed)
            owed.push_back(id);
        return Bus.SettleLine(serialGuardMs(Bus.Port.BaudRate), owed, true);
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
        const std::uint8_t id = Bus.AddressedSlave();
        DeviceMisses &device = Bus.Line.Devices[id];
        // After a miss, an echo of another write is that write's late echo.
        const bool usable = whole && Bus.ReplyUsable();
        bool own = usable && (device.outstanding() == 0 || Bus.ReplyEchoesRequest());
        // Refused bytes that begin with the address of a device that missed are most likely its late
        // reply, come in a wait of another shape; but bytes that fail only their CRC may be this read's own
        // reply, garbled, and tell nothing of how late that miss was.
        if (port.RxCount > 0 && !own && !maybeOwnGarbled())
            Bus.HeardReplyOf(port.RxBuffer[0], port.FirstByteMs);
        if (usable && !own)
            Bus.ClearReply();
        if (own && device.outstanding() > 0 && !Bus.LegacyRequestSent()) {
            if (confirm(device) != 0)
                return 1;
            own = !Bus.DroppedByConfirmation;
        }
        Bus.LineUnsettled = !own && !Bus.DroppedByConfirmation;
        if (own) {
            device.noneDue();
            device.InARow = 0;
        } else {
            missed(device, !Bus.DroppedByConfirmation);
        }
        return 0;
    }

    void showCounters() override { Bus.ShowCounters(); }

private:
    // A reply taken while an earlier one of its device may still come is held until 1.5 s after its
    // request: a frame of that device heard by then is this request's own reply, and the one taken was an
    // earlier request's. The request then got no reply of its own. A read's own reply can come cut, split
    // or spoilt, so any frame of the device drops a read's. A write's echo repeats the write: only a frame
    // that can be the write's own reply drops it; another reply of the device is an earlier miss's.
    int confirm(DeviceMisses &device) {
        const std::uint8_t id = Bus.AddressedSlave();
        const qint64 takenFirstByteMs = Bus.Port.FirstByteMs;
        bool burstOfDevice = false;
        const auto onBurst = [&](qint64, std::uint8_t firstByte) {
            burstOfDevice = burstOfDevice || firstByte == id;
        };
        HeardLine heard;
        const auto onByte = [&heard](std::uint8_t byte, qint64 atMs) {
            heard.Bytes.push_back(byte);
            heard.AtMs.push_back(atMs);
        };
        const int guardMs = serialGuardMs(Bus.Port.BaudRate);
        qint64 until = RequestEndMs + LatenessGuard::FirstListenMs;
        if (Bus.ListenUntil(until, guardMs, true, onBurst, onByte) != 0)
            return 1;
        const bool ownHeard =
            takenEcho() ? echoHeard(heard, guardMs, device) : burstOfDevice || heard.hasReplyOf(id);
        if (!ownHeard)
            return 0;
        const int ms = static_cast<int>(std::max<qint64>(0, takenFirstByteMs - device.RequestEndMs));
        Bus.Line.Lateness.sawDelay(id, ms);
        Bus.Host->appendLogLine(QStringLiteral("Late reply: ID %1, %2 ms").arg(id).arg(ms));
        ++Bus.LateReplyCount;
        // The reply taken was one that could still come; the one heard was this request's own.
        device.replyCame();
        Bus.ClearReply();
        Bus.DroppedByConfirmation = true;
        return 0;
    }

    // The reply taken is a write's echo (the address and value or count it repeats are checked on taking).
    bool takenEcho() const {
        const std::uint8_t function = Bus.Port.TxFrame[1];
        return isWriteFunction(function) && Bus.ResponseBuffer[1] == function;
    }

    // The write's own reply heard after its echo was taken: that echo was an earlier write's. Any other
    // reply of the device is an earlier miss's late one, no longer due. Bytes that tell no reply (a stray
    // byte, noise) are neither.
    bool echoHeard(const HeardLine &heard, int guardMs, DeviceMisses &device) {
        const std::uint8_t id = Bus.AddressedSlave();
        bool own = false;
        heard.forEachFrame(guardMs, [&](std::size_t at, std::size_t length) {
            if (heard.Bytes[at] != id || !heard.isReply(at, length))
                return;
            if (canBeWritesOwn(heard, at)) {
                own = true;
                return;
            }
            ++Bus.LateReplyCount;
            device.replyCame();
            Bus.LearnLateness(id, heard.AtMs[at]);
        });
        return own;
    }

    // The whole reply at can be the write's own: its exception, or its echo. A write of one coil or
    // register echoes its address and value, so an echo of another is another write's; the same write
    // sent twice cannot be told apart.
    bool canBeWritesOwn(const HeardLine &heard, std::size_t at) const {
        const auto &sent = Bus.Port.TxFrame;
        const std::uint8_t function = heard.Bytes[at + 1];
        if (function == (sent[1] | 0x80))
            return true;
        if (function != sent[1])
            return false;
        return (function != 5 && function != 6) ||
               std::equal(sent.begin() + 2, sent.begin() + 6,
                          heard.Bytes.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    }

    // The read got no reply of its own: one may still come (unless it was heard and dropped).
    void missed(DeviceMisses &device, bool replyDue) {
        device.AtMs = appClock().nowMs();
        device.RequestEndMs = RequestEndMs;
        device.ReplyMs = Bus.Port.LineMs(Bus.ExpectedReplyLength());
        device.ListenOwed = replyDue;
        if (replyDue)
            device.replyDue();
        ++device.InARow;
        Bus.Line.MissedSlave = Bus.AddressedSlave();
    }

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

int Modbus::ListenUntil(qint64 &quietUntil, int guardMs, bool listen,
                        const std::function<void(qint64, std::uint8_t)> &onBurst, const HeardByte &onBytes) {
    Clock &clock = appClock();
    const qint64 start = clock.nowMs();
    qint64 lastByte = -1;
    for (;;) {
        if (Port.ReadNow() != 0)
            return 1;
        const qint64 now = clock.nowMs();
        if (Port.RxCount > 0) {
            // Bytes after a quiet gap begin another reply; its first byte tells its delay and its sender.
            const qint64 first = now - Port.LineMs(Port.RxCount - 1);
            if (lastByte < 0 || first - lastByte > guardMs)
                onBurst(first, Port.RxBuffer[0]);
            if (onBytes)
                for (int i = 0; i < Port.RxCount; ++i)
                    onBytes(Port.RxBuffer[static_cast<std::size_t>(i)],
                            now - Port.LineMs(Port.RxCount - 1 - i));
            lastByte = now;
        }
        const qint64 until = std::max(quietUntil, lastByte < 0 ? start : lastByte + guardMs);
        // A line that never goes quiet is waited for at most this long past what the listen asks for.
        const qint64 limit = std::max(quietUntil, start) + SettleLimitMs;
        if ((lastByte < 0 && !listen) || now >= std::min(until, limit))
            break;
        if (Port.WaitReadable(
                static_cast<int>(std::min<qint64>(std::min(until, limit) - now, SettlePumpMs))) != 0)
            return 1;
        clock.processEvents();
    }
    Port.RxCount = 0;
    Port.RxBuffer.fill(0);
    return 0;
}

int Modbus::SettleLine(int guardMs, const std::vector<std::uint8_t> &owed, bool learn) {
    if (!LineUnsettled && owed.empty())
        return 0;
    LineUnsettled = false;
    // Whatever came after the last read wait ended is a late reply (or its tail): it is dropped, and the
    // line must then stay quiet for the guard time, so the next request's reply cannot begin with it.
    // Before a request to a device that missed, the line stays quiet until its late reply would have
    // come and gone: a late reply (or a piece of one) would otherwise pass for the next reply when their
    // shapes match.
    qint64 quietUntil = appClock().nowMs();
    for (const std::uint8_t id : owed)
        quietUntil = std::max<qint64>(quietUntil, Line.quietUntilMs(id, Line.fullListen(id)));
    bool heard = false;
    const auto onBurst = [&](qint64 first, std::uint8_t firstByte) {
        heard = true;
        if (!learn)
            return;
        const std::uint8_t id = Line.withinListen(firstByte, first) ? firstByte
                                : owed.size() == 1                  ? owed.front()
                                                                    : Line.MissedSlave;
        // A lateness longer than learned keeps the line quiet for as long.
        if (HeardReplyOf(id, first) && std::find(owed.begin(), owed.end(), id) != owed.end())
            quietUntil = std::max<qint64>(quietUntil, Line.quietUntilMs(id, false));
    };
    if (ListenUntil(quietUntil, guardMs, !owed.empty(), onBurst) != 0)
        return 1;
    if (heard)
        ++LateReplyCount;
    const qint64 now = appClock().nowMs();
    for (const std::uint8_t id : owed) {
        DeviceMisses &device = Line.Devices[id];
        device.ListenOwed = false;
        // Nothing came within the full listen after its miss: its reply is not coming.
        if (!heard && now >= device.AtMs + LatenessGuard::FirstListenMs)
            device.noneDue();
    }
    return 0;
}

bool Modbus::HeardReplyOf(std::uint8_t id, qint64 firstByteMs) {
    // Bytes of a device with a reply due are that reply: it can no longer pass for a later read's.
    if (Port.RxBuffer[0] == id)
        Line.Devices[id].replyCame();
    return LearnLateness(id, firstByteMs);
}

bool Modbus::LearnLateness(std::uint8_t id, qint64 firstByteMs) {
    // Later than the listen after the miss, nothing tells a late reply from a stray byte.
    if (!Line.withinListen(id, firstByteMs))
        return false;
    const DeviceMisses &device = Line.Devices[id];
    const int ms = static_cast<int>(std::max<qint64>(0, firstByteMs - device.RequestEndMs));
    if (!Line.Lateness.sawDelay(id, ms))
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
        const qint64 first = appClock().nowMs() - Port.LineMs(Port.RxCount - 1);
        HeardReplyOf(Line.withinListen(Port.RxBuffer[0], first) ? Port.RxBuffer[0] : Line.MissedSlave, first);
    }
    Port.PurgeInput();
    return 0;
}

} // namespace hvn
