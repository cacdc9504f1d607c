#pragma once
// The simulated inverter chain: its devices, the frames they understand, the fault switches and the frame
// log. Thread-safe: the server thread answers frames while a test reads and changes values.
#include "sim/faults.h"
#include "sim/frame_log.h"
#include "sim/sim_device.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hvn::sim {

// How a reply is framed, so faults can spoil it and make its check good again.
enum class Framing {
    Modbus, // [id][function]...[CRC-16/MODBUS]
    Boot,   // [FF][FF][id low][id high][L]...[CRC-16/MODBUS]
    Legacy, // [STX][ACK][id][L]...[CRC-16/ARC][ETX]
    Other,  // a frame of a later feature: only faults that need no knowledge of its layout apply
};

// What a Modbus request asks for, so faults limited to a register or a function can match it.
struct RequestScope {
    int Function = 0;      // 0: not a Modbus request
    int FirstRegister = 0; // registers or coils it reads or writes (from 1); none when Last < First
    int LastRegister = -1;
};
// The scope of a Modbus request frame.
RequestScope scopeOf(const std::vector<std::uint8_t> &request);

// One device's reply to a frame, before the fault switches.
struct Answer {
    int SlaveId = 0; // the answering device's own ID (what per-device faults match)
    Framing Kind = Framing::Modbus;
    std::vector<std::uint8_t> Bytes;
    RequestScope Request; // what register- and function-limited faults match
};

// How the serial line carries the replies.
struct LineSettings {
    bool WireTime = false; // each reply piece arrives when its bytes (10 bits each) have crossed the line
    int TurnaroundMs = 5;  // with WireTime: the device's pause between the request and its reply
};

// What goes back on the line: pieces, each DelayMs after the previous one (the first after the request).
struct Chunk {
    int DelayMs = 0;
    std::vector<std::uint8_t> Bytes;
};
struct Reply {
    std::vector<Chunk> Chunks;
    bool Drop = false; // TCP: close the connection
    bool empty() const { return Chunks.empty(); }
    std::vector<std::uint8_t> bytes() const;
};

class SimChain;

// One kind of frame the devices understand.
struct FrameKind {
    std::string Name;
    // The frame's length when a complete frame of this kind starts the buffer, 0 while more bytes could
    // still make one, -1 when it cannot be one.
    std::function<int(const std::uint8_t *buf, std::size_t n)> Match;
    // The replies, called with the chain locked (the hook may use the chain's locked helpers).
    std::function<std::vector<Answer>(SimChain &, Channel, const std::vector<std::uint8_t> &frame,
                                      int baudCode)>
        Respond;
};

struct MatchResult {
    int Length = 0; // > 0: a complete frame; 0: need more bytes; -1: the first byte starts no frame
};

class SimChain {
public:
    // Slave ID that the Wi-Fi module answers for; over TCP it stands for the first device of the chain.
    static constexpr int ModuleSlaveId = 255;

    SimChain();
    SimChain(const SimChain &) = delete;
    SimChain &operator=(const SimChain &) = delete;

    // Adds a device, its clock set to the PC's local time; returns its index.
    int addDevice(SimDevice d);
    int deviceCount() const;
    // Index of the first device with this slave ID, -1 when there is none.
    int indexOf(int slaveId) const;
    // Runs fn on the device at index with the chain locked and returns what fn returns.
    template <class F> auto withDevice(int index, F fn) {
        std::lock_guard<std::recursive_mutex> lock(Mutex);
        return fn(Devices.at(static_cast<std::size_t>(index)));
    }

    // Register access by slave ID (first device with it); setters return false when there is no such device.
    bool setHolding(int slaveId, int reg, std::uint16_t value);
    bool setInput(int slaveId, int reg, std::uint16_t value);
    bool setCoil(int slaveId, int coil, bool on);
    std::optional<std::uint16_t> holding(int slaveId, int reg) const;
    std::optional<std::uint16_t> input(int slaveId, int reg) const;
    std::optional<bool> coil(int slaveId, int coil) const;
    // What the radio modem reports with a reply of this device; false when there is no such device.
    bool signalOf(int slaveId, int &rssi, int &snr) const;

    void addFault(const Fault &f);
    void clearFaults();
    std::vector<Fault> faults() const;
    // The first fault of this kind that matches the device and the request; counts it down.
    bool takeFault(FaultKind kind, int slaveId, const RequestScope &request, Fault &out);

    void setLine(const LineSettings &line);
    LineSettings line() const;

    // A frame kind of a later feature; it is tried before the built-in ones.
    void addFrameKind(FrameKind kind);

    FrameLog &log() { return Log; }
    const FrameLog &log() const { return Log; }
    std::int64_t nowMs() const { return Log.nowMs(); }

    // Does a frame start this buffer (see FrameKind::Match over all kinds)?
    MatchResult match(const std::uint8_t *buf, std::size_t n) const;
    // Logs the received frame and answers it as the devices on that channel do, the faults applied.
    // The frame is taken whole, as a device takes what came between two silences: one that is not exactly
    // one known frame (bytes before or after it, two frames, a bad check, cut short) is logged with the
    // reason and left unanswered. On the serial line only devices at baudCode answer.
    Reply handleFrame(Channel channel, const std::vector<std::uint8_t> &frame, int baudCode);

    // For frame kinds, with the chain locked: the device that hears slaveId on this channel.
    SimDevice *findDevice(Channel channel, int slaveId, int baudCode);

private:
    Reply applyFaults(Channel channel, Answer answer);
    const FrameKind *wholeFrameKind(const std::uint8_t *buf, std::size_t n) const;
    std::string whyDropped(const std::vector<std::uint8_t> &frame) const;

    mutable std::recursive_mutex Mutex;
    std::vector<SimDevice> Devices;
    std::vector<Fault> Faults;
    std::vector<FrameKind> Kinds;
    LineSettings Line;
    FrameLog Log;
};

// Appends the CRC-16/MODBUS of the bytes, low byte first.
void appendCrc(std::vector<std::uint8_t> &frame);
// Bits per second of a baud code (0 = 4800 ... 3 = 38400), 0 for another code.
int bitsPerSecond(int baudCode);

} // namespace hvn::sim
