/*
 * Holds the simulated devices and turns each received frame into timed reply pieces. handleFrame
 * finds the frame kind whose matcher takes the whole frame, logs the frame, and lets the kind's
 * Respond build answers. Each answer then passes through applyFaults, which consumes matching
 * scripted faults, and through holdOnWire on the serial line. The recursive mutex guards devices,
 * faults, kinds and line settings, so locked methods can call indexOf and takeFault.
 */
#include "sim/sim_chain.h"

#include "link/crc16.h"
#include "sim/device_frames.h"

#include <algorithm>

namespace hvn::sim {

// Modbus order: low CRC byte first.
void appendCrc(std::vector<std::uint8_t> &frame) {
    const std::uint16_t crc = Crc16Modbus(frame.data(), static_cast<int>(frame.size()));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Baud codes 0..3 are 4800 to 38400 bps; any other code gives 0, which makes holdOnWire add no
// time.
int bitsPerSecond(int baudCode) {
    static const int rates[] = {4800, 9600, 19200, 38400};
    return baudCode >= 0 && baudCode <= 3 ? rates[baudCode] : 0;
}

// Registers are reported 1-based: 01 03 00 0A 00 02 plus its CRC gives FirstRegister 11 and
// LastRegister 12. Only 8-byte requests of functions 1, 3, 4, 5 and 6 get a range, and single
// writes cover one register.
RequestScope scopeOf(const std::vector<std::uint8_t> &q) {
    RequestScope scope;
    if (q.size() < 4) {
        return scope;
    }
    scope.Function = q[1];
    if (q.size() != 8 || scope.Function < 1 || scope.Function > 6 || scope.Function == 2) {
        return scope;
    }
    const int first = ((q[2] << 8) | q[3]) + 1;
    const int count = scope.Function == 5 || scope.Function == 6 ? 1 : (q[4] << 8) | q[5];
    scope.FirstRegister = first;
    scope.LastRegister = first + count - 1;
    return scope;
}

std::vector<std::uint8_t> Reply::bytes() const {
    std::vector<std::uint8_t> all;
    for (const Chunk &c : Chunks) {
        all.insert(all.end(), c.Bytes.begin(), c.Bytes.end());
    }
    return all;
}

namespace {

// Makes the reply's check good again after a fault changed its content.
void reseal(Framing kind, std::vector<std::uint8_t> &b) {
    // Legacy frames hold a CRC-ARC computed from byte 1 up to four bytes before the end and stored
    // in the third- and second-to-last bytes; other kinds end in a Modbus CRC that is cut off and
    // computed again.
    if (kind == Framing::Legacy) {
        const std::uint16_t crc = Crc16Arc(b.data() + 1, b.data() + b.size() - 4);
        b[b.size() - 3] = static_cast<std::uint8_t>(crc & 0xFF);
        b[b.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
        return;
    }
    b.resize(b.size() - 2);
    appendCrc(b);
}

// Holds every piece until its bytes have crossed the line at bps; the first also waits the turnaround.
void holdOnWire(std::vector<Chunk> &chunks, int bps, int turnaroundMs) {
    if (bps <= 0) {
        return;
    }
    // Ten bits a byte, rounded up: 9 bytes at 9600 bps is 90 bits, or 10 ms; only chunk 0 also
    // waits TurnaroundMs, and all of this adds to the delays that faults set.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::int64_t bits = static_cast<std::int64_t>(chunks[i].Bytes.size()) * 10;
        chunks[i].DelayMs += static_cast<int>((bits * 1000 + bps - 1) / bps) + (i == 0 ? turnaroundMs : 0);
    }
}

// 1<->2, 3<->4, 5<->6: a function the request did not ask for, with the exception bit kept.
std::uint8_t otherFunction(std::uint8_t f) {
    // Odd functions go up and even ones go down: 3 gives 4, and an exception 0x83 gives 0x84.
    const int base = f & 0x7F;
    const int other = base % 2 ? base + 1 : base - 1;
    return static_cast<std::uint8_t>((f & 0x80) | other);
}

} // namespace

SimChain::SimChain() : Kinds(builtinFrameKinds()) {}

int SimChain::addDevice(SimDevice d) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // Each device's clock is set as it joins, from local wall time and the chain's current
    // milliseconds.
    d.setClock(localWallTime(), nowMs());
    Devices.push_back(std::move(d));
    return static_cast<int>(Devices.size()) - 1;
}

int SimChain::deviceCount() const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    return static_cast<int>(Devices.size());
}

int SimChain::indexOf(int slaveId) const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // When ids repeat, the first device wins.
    for (std::size_t i = 0; i < Devices.size(); ++i) {
        if (Devices[i].Id == slaveId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool SimChain::setHolding(int slaveId, int reg, std::uint16_t value) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    if (i < 0) {
        return false;
    }
    Devices[static_cast<std::size_t>(i)].Holding[static_cast<std::uint16_t>(reg)] = value;
    return true;
}

bool SimChain::setInput(int slaveId, int reg, std::uint16_t value) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    if (i < 0) {
        return false;
    }
    Devices[static_cast<std::size_t>(i)].Input[static_cast<std::uint16_t>(reg)] = value;
    return true;
}

bool SimChain::setCoil(int slaveId, int coil, bool on) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    if (i < 0) {
        return false;
    }
    Devices[static_cast<std::size_t>(i)].Coils[static_cast<std::uint16_t>(coil)] = on;
    return true;
}

std::optional<std::uint16_t> SimChain::holding(int slaveId, int reg) const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    // readHolding takes the current time, so a holding value can depend on when it is read.
    return i < 0 ? std::nullopt : Devices[static_cast<std::size_t>(i)].readHolding(reg, nowMs());
}

std::optional<std::uint16_t> SimChain::input(int slaveId, int reg) const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    return i < 0 ? std::nullopt : Devices[static_cast<std::size_t>(i)].readInput(reg);
}

std::optional<bool> SimChain::coil(int slaveId, int coil) const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    if (i < 0) {
        return std::nullopt;
    }
    const auto &coils = Devices[static_cast<std::size_t>(i)].Coils;
    const auto it = coils.find(static_cast<std::uint16_t>(coil));
    return it == coils.end() ? std::nullopt : std::optional<bool>(it->second);
}

bool SimChain::signalOf(int slaveId, int &rssi, int &snr) const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const int i = indexOf(slaveId);
    if (i < 0) {
        return false;
    }
    rssi = Devices[static_cast<std::size_t>(i)].Rssi;
    snr = Devices[static_cast<std::size_t>(i)].Snr;
    return true;
}

void SimChain::addFault(const Fault &f) {
    // A Count of 0 could never fire and is not stored; a negative Count is never used up, as
    // takeFault shows.
    if (f.Count == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    Faults.push_back(f);
}

void SimChain::clearFaults() {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    Faults.clear();
}

std::vector<Fault> SimChain::faults() const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    return Faults;
}

void SimChain::addFrameKind(FrameKind kind) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // Added kinds go to the front, so they are tried before the built-in kinds and before earlier
    // additions.
    Kinds.insert(Kinds.begin(), std::move(kind));
}

MatchResult SimChain::match(const std::uint8_t *buf, std::size_t n) const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    bool more = false;
    // The first kind that reports a positive length decides. Otherwise 0 means some kind needs
    // more bytes, and -1 means none can match.
    for (const FrameKind &k : Kinds) {
        const int length = k.Match(buf, n);
        if (length > 0) {
            return {length};
        }
        more = more || length == 0;
    }
    return {more ? 0 : -1};
}

SimDevice *SimChain::findDevice(Channel channel, int slaveId, int baudCode) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // On TCP the module's own slave id reaches the first device added, or nothing when there are
    // none.
    if (channel == Channel::Tcp && slaveId == ModuleSlaveId) {
        return Devices.empty() ? nullptr : &Devices.front();
    }
    for (SimDevice &d : Devices) {
        // On the serial line a device hears only frames sent at its own baud code; Air and Tcp
        // ignore the speed.
        if (d.Id == slaveId && (channel != Channel::Serial || d.BaudCode == baudCode)) {
            return &d;
        }
    }
    return nullptr;
}

void SimChain::setLine(const LineSettings &line) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    Line = line;
}

LineSettings SimChain::line() const {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    return Line;
}

bool SimChain::takeFault(FaultKind kind, int slaveId, const RequestScope &request, Fault &out) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    // Faults are tried in the order added. A zero SlaveId, Function or Register matches anything,
    // and Register matches when it lies in the request's 1-based range.
    const auto it = std::find_if(Faults.begin(), Faults.end(), [&](const Fault &f) {
        return f.Kind == kind && (f.SlaveId == 0 || f.SlaveId == slaveId) &&
               (f.Function == 0 || f.Function == request.Function) &&
               (f.Register == 0 ||
                (f.Register >= request.FirstRegister && f.Register <= request.LastRegister));
    });
    if (it == Faults.end()) {
        return false;
    }
    out = *it;
    // A positive Count is used up one match at a time, and the fault is removed when it reaches
    // zero.
    if (it->Count > 0 && --it->Count == 0) {
        Faults.erase(it);
    }
    return true;
}

// Each fault kind is taken at most once per answer, in a fixed order. Content changes come first
// and are resealed, then the CRC is spoiled, then bytes are cut or added outside what the CRC
// covered, and timing comes last.
Reply SimChain::applyFaults(Channel channel, Answer a) {
    Reply out;
    Fault f;
    const int id = a.SlaveId;
    // NoReply is checked first and returns an empty reply, leaving every other fault waiting.
    if (takeFault(FaultKind::NoReply, id, a.Request, f)) {
        return out;
    }
    if (channel == Channel::Tcp && takeFault(FaultKind::DropConnection, id, a.Request, f)) {
        out.Drop = true;
        return out;
    }
    std::vector<std::uint8_t> &b = a.Bytes;
    if (a.Kind == Framing::Modbus && takeFault(FaultKind::ExceptionReply, id, a.Request, f)) {
        // The reply keeps its slave and function and carries the exception code from Value, or 4
        // when Value is 0.
        b = exceptionReply(b[0], static_cast<std::uint8_t>(b[1] & 0x7F),
                           static_cast<std::uint8_t>(f.Value ? f.Value : 4));
    }
    if (a.Kind != Framing::Other && takeFault(FaultKind::WrongSlaveId, id, a.Request, f)) {
        std::uint8_t &slave = b[a.Kind == Framing::Modbus ? 0 : 2];
        // Modbus carries the slave at byte 0 and the legacy framing at byte 2; 254 and above wrap
        // to 1.
        slave = static_cast<std::uint8_t>(slave >= 254 ? 1 : slave + 1);
        reseal(a.Kind, b);
    }
    if (a.Kind == Framing::Modbus && takeFault(FaultKind::WrongFunction, id, a.Request, f)) {
        b[1] = otherFunction(b[1]);
        reseal(a.Kind, b);
    }
    if (takeFault(FaultKind::BadCrc, id, a.Request, f)) {
        // Inverts the CRC's low byte after any reseal, so the check stays bad.
        b[b.size() - (a.Kind == Framing::Legacy ? 3 : 2)] ^= 0xFF;
    }
    if (takeFault(FaultKind::TruncatedReply, id, a.Request, f)) {
        // Value is kept between 1 and one less than the reply's length, so at least one byte
        // remains.
        const int cut = std::clamp(f.Value, 1, static_cast<int>(b.size()) - 1);
        b.resize(b.size() - static_cast<std::size_t>(cut));
    }
    if (takeFault(FaultKind::TrailingBytes, id, a.Request, f)) {
        b.insert(b.end(), static_cast<std::size_t>(std::max(1, f.Value)), 0x00);
    }
    if (takeFault(FaultKind::LeadingByte, id, a.Request, f)) {
        b.insert(b.begin(), static_cast<std::uint8_t>(f.Value));
    }
    int delay = 0;
    if (takeFault(FaultKind::LateReply, id, a.Request, f)) {
        delay = std::max(0, f.Value);
    }
    if (channel != Channel::Air && takeFault(FaultKind::SplitReply, id, a.Request, f)) {
        // At least two pieces and never more than there are bytes: 7 bytes in 3 pieces are 2, 2
        // and 3, with the last piece taking the remainder. The first piece waits the late delay
        // and each later piece waits PauseMs.
        const std::size_t pieces =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(2, f.Value)), 1, b.size());
        const std::size_t size = b.size() / pieces;
        for (std::size_t i = 0; i < pieces; ++i) {
            const auto from = b.begin() + static_cast<std::ptrdiff_t>(i * size);
            const auto to = i + 1 == pieces ? b.end() : from + static_cast<std::ptrdiff_t>(size);
            out.Chunks.push_back({i == 0 ? delay : f.PauseMs, std::vector<std::uint8_t>(from, to)});
        }
        return out;
    }
    out.Chunks.push_back({delay, std::move(b)});
    return out;
}

// Runs under the caller's lock and returns the first kind whose match takes exactly n bytes.
const FrameKind *SimChain::wholeFrameKind(const std::uint8_t *buf, std::size_t n) const {
    for (const FrameKind &k : Kinds) {
        if (k.Match(buf, n) == static_cast<int>(n)) {
            return &k;
        }
    }
    return nullptr;
}

// Checks in order for a frame at the front with more after it, then a frame after leading bytes,
// then a frame cut short; otherwise it reports noise below four bytes and bad CRC above that.
std::string SimChain::whyDropped(const std::vector<std::uint8_t> &frame) const {
    const std::size_t n = frame.size();
    bool more = false;
    for (const FrameKind &k : Kinds) {
        const int length = k.Match(frame.data(), n);
        if (length > 0) {
            const auto rest = static_cast<std::size_t>(length);
            return wholeFrameKind(frame.data() + rest, n - rest) ? "two frames in one"
                                                                 : "bytes after a frame";
        }
        more = more || length == 0;
    }
    for (std::size_t skip = 1; skip < n; ++skip) {
        if (wholeFrameKind(frame.data() + skip, n - skip)) {
            return "bytes before a frame";
        }
    }
    if (more) {
        return "incomplete";
    }
    return n < 4 ? "noise" : "bad CRC";
}

Reply SimChain::handleFrame(Channel channel, const std::vector<std::uint8_t> &frame, int baudCode) {
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    const FrameKind *kind = wholeFrameKind(frame.data(), frame.size());
    // A frame that no kind takes whole is logged with its reason and gets no answer.
    if (!kind) {
        Log.add(channel, Direction::Rx, frame, "dropped: " + whyDropped(frame));
        return {};
    }
    Log.add(channel, Direction::Rx, frame);
    Reply total;
    for (Answer &a : kind->Respond(*this, channel, frame, baudCode)) {
        Reply r = applyFaults(channel, std::move(a));
        // Wire time is added only on the serial line when the line settings ask for it, after the
        // faults, so a late reply waits for both.
        if (channel == Channel::Serial && Line.WireTime) {
            holdOnWire(r.Chunks, bitsPerSecond(baudCode), Line.TurnaroundMs);
        }
        // One frame may produce several answers; their pieces are joined in order, and a drop
        // requested by any of them is kept.
        total.Drop = total.Drop || r.Drop;
        total.Chunks.insert(total.Chunks.end(), r.Chunks.begin(), r.Chunks.end());
    }
    return total;
}

} // namespace hvn::sim
