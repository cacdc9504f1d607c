#include "sim/device_frames.h"

#include "link/crc16.h"
#include "link/device_words.h"

#include <algorithm>

namespace hvn::sim {

namespace {

std::uint16_t crcOf(const std::uint8_t *bytes, std::size_t n) {
    return Crc16Modbus(bytes, static_cast<int>(n));
}

bool crcAt(const std::uint8_t *buf, std::size_t length) {
    const std::uint16_t crc = crcOf(buf, length - 2);
    return buf[length - 2] == (crc & 0xFF) && buf[length - 1] == (crc >> 8);
}

constexpr std::size_t MaxModbusFrame = 256;

bool knownFunction(std::uint8_t f) {
    return f == 1 || f == 3 || f == 4 || f == 5 || f == 6;
}

// [id][function 1..127][address][count or value][CRC]; a function the devices do not know has no known
// length: its frame ends where its CRC holds.
int matchModbus(const std::uint8_t *buf, std::size_t n) {
    if (n >= 2 && (buf[1] == 0 || buf[1] >= 0x80)) {
        return -1;
    }
    if (n >= 2 && knownFunction(buf[1])) {
        return n < 8 ? 0 : (crcAt(buf, 8) ? 8 : -1);
    }
    // No frame is longer than MaxModbusFrame: the CRC is not worked out over a longer run of bytes.
    if (n >= 4 && n <= MaxModbusFrame && crcAt(buf, n)) {
        return static_cast<int>(n);
    }
    return n < MaxModbusFrame ? 0 : -1;
}

constexpr std::uint8_t ReadProgress = 0x90;

// [address low][address high][FF][FF][L][command, L - 1 payload bytes][CRC]; the progress read keeps L 1
// for its one data byte, so it is one byte longer.
int matchBoot(const std::uint8_t *buf, std::size_t n) {
    if ((n >= 3 && buf[2] != 0xFF) || (n >= 4 && buf[3] != 0xFF) || (n >= 5 && buf[4] == 0)) {
        return -1;
    }
    if (n < 6) {
        return 0;
    }
    const std::size_t length = std::size_t{buf[4]} + 7 + (buf[4] == 1 && buf[5] == ReadProgress ? 1 : 0);
    if (n < length) {
        return 0;
    }
    return crcAt(buf, length) ? static_cast<int>(length) : -1;
}

// [STX][ENQ][id][02][command][subcommand][CRC-16/ARC of bytes 1..5][ETX]
int matchLegacy(const std::uint8_t *buf, std::size_t n) {
    if ((n >= 1 && buf[0] != 0x02) || (n >= 2 && buf[1] != 0x05)) {
        return -1;
    }
    if (n < 9) {
        return 0;
    }
    const std::uint16_t crc = Crc16Arc(buf + 1, buf + 5);
    return (buf[6] == (crc & 0xFF) && buf[7] == (crc >> 8) && buf[8] == 0x03) ? 9 : -1;
}

std::vector<std::uint8_t> bootReply(SimDevice &device, const std::vector<std::uint8_t> &q) {
    const std::uint8_t command = q[5];
    const std::vector<std::uint8_t> payload(q.begin() + 6, q.end() - 2);
    std::optional<std::vector<std::uint8_t>> data;
    std::uint8_t answered = command;
    if (const auto hook = device.BootHooks.find(command); hook != device.BootHooks.end()) {
        data = hook->second(device, payload);
        if (!data) {
            return {};
        }
    } else if (command == ReadProgress) {
        // Its "unsupported" code would be 0x90 again, the progress reply's: an application has no internal
        // process to report and stays silent.
        return {};
    } else if (command == 0x00) {
        const std::uint32_t t = device.DeviceType;
        data =
            std::vector<std::uint8_t>{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8),
                                      static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 24)};
    } else {
        // A command this device does not know: the "unsupported" answer.
        answered = static_cast<std::uint8_t>(0x80 | command);
        data = std::vector<std::uint8_t>{};
    }
    // The head goes in front of the data: GCC 12 at -O3 wrongly reports a range insert after a six-byte
    // list as a write out of bounds (-Warray-bounds).
    std::vector<std::uint8_t> r = std::move(*data);
    const std::uint8_t head[] = {0xFF, 0xFF, q[0], q[1], static_cast<std::uint8_t>(1 + r.size()), answered};
    r.insert(r.begin(), std::begin(head), std::end(head));
    appendCrc(r);
    return r;
}

std::vector<std::uint8_t> legacyReply(const SimDevice &device, const std::vector<std::uint8_t> &q) {
    const std::uint8_t command = q[4];
    const std::uint8_t sub = q[5];
    const auto it = device.Legacy.find({command, sub});
    std::vector<std::uint8_t> r{0x02, 0x06, q[2], 0, command, sub};
    if (it == device.Legacy.end()) {
        r[1] = 0x15; // NAK: the device does not know this reading
    } else {
        r.insert(r.end(), it->second.begin(), it->second.end());
    }
    r[3] = static_cast<std::uint8_t>(r.size() - 4);
    const std::uint16_t crc = Crc16Arc(r.data() + 1, r.data() + r.size() - 1);
    r.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    r.push_back(static_cast<std::uint8_t>(crc >> 8));
    r.push_back(0x03);
    return r;
}

std::vector<Answer> one(int slaveId, Framing kind, std::vector<std::uint8_t> bytes,
                        RequestScope request = {}) {
    if (bytes.empty()) {
        return {};
    }
    Answer a;
    a.SlaveId = slaveId;
    a.Kind = kind;
    a.Bytes = std::move(bytes);
    a.Request = request;
    return {std::move(a)};
}

// Slave ID 0: a write of function 5 or 6 reaches every device that hears the line; nobody answers.
void broadcast(SimChain &chain, Channel channel, const std::vector<std::uint8_t> &q, int baud) {
    if (q[1] != 5 && q[1] != 6) {
        return;
    }
    for (int i = 0; i < chain.deviceCount(); ++i) {
        chain.withDevice(i, [&](SimDevice &d) {
            if (channel != Channel::Serial || d.BaudCode == baud) {
                modbusReply(d, q, chain.nowMs());
            }
        });
    }
}

// The program writes the keep-alive word here at the Wi-Fi module's own ID at the start of every pass. The
// module takes it itself, since the inverter behind it has no such register, and refuses any other word.
constexpr int ModuleKeepAliveRegister = 60515;

bool isModuleKeepAlive(Channel channel, const std::vector<std::uint8_t> &q) {
    return channel == Channel::Tcp && q[0] == SimChain::ModuleSlaveId && q[1] == 6 &&
           ((q[2] << 8) | q[3]) + 1 == ModuleKeepAliveRegister;
}

std::vector<std::uint8_t> moduleKeepAliveReply(const std::vector<std::uint8_t> &q) {
    if (((q[4] << 8) | q[5]) != KeepAliveWord) {
        return exceptionReply(q[0], q[1], IllegalValue);
    }
    std::vector<std::uint8_t> r(q.begin(), q.begin() + 6);
    appendCrc(r);
    return r;
}

// A device's answer to a Modbus request, the write faults taken before the write is stored.
std::vector<std::uint8_t> modbusAnswer(SimChain &chain, Channel channel, SimDevice &d,
                                       std::vector<std::uint8_t> q, const RequestScope &scope) {
    Fault f;
    const std::uint8_t function = q[1];
    if ((function == 5 || function == 6) && chain.takeFault(FaultKind::RefusedWrite, d.Id, scope, f)) {
        return exceptionReply(q[0], function, static_cast<std::uint8_t>(f.Value ? f.Value : 4));
    }
    if (isModuleKeepAlive(channel, q)) {
        return moduleKeepAliveReply(q);
    }
    if (function == 6 && chain.takeFault(FaultKind::ClippedWrite, d.Id, scope, f)) {
        const int value = std::min((q[4] << 8) | q[5], std::clamp(f.Value, 0, 0xFFFF));
        q[4] = static_cast<std::uint8_t>(value >> 8);
        q[5] = static_cast<std::uint8_t>(value & 0xFF);
    }
    return modbusReply(d, q, chain.nowMs());
}

} // namespace

std::vector<std::uint8_t> exceptionReply(std::uint8_t slaveId, std::uint8_t function, std::uint8_t code) {
    std::vector<std::uint8_t> r{slaveId, static_cast<std::uint8_t>(function | 0x80), code};
    appendCrc(r);
    return r;
}

std::vector<std::uint8_t> modbusReply(SimDevice &device, const std::vector<std::uint8_t> &q,
                                      std::int64_t nowMs) {
    const std::uint8_t id = q[0];
    const std::uint8_t function = q[1];
    if (!knownFunction(function)) {
        return exceptionReply(id, function, IllegalFunction);
    }
    const int reg = (((q[2] << 8) | q[3]) + 1) & 0xFFFF;
    const int value = (q[4] << 8) | q[5];
    std::vector<std::uint8_t> r{id, function};
    switch (function) {
    case 1: {
        // One byte per coil: the byte count must fit its byte and the frame its 256 bytes.
        if (value < 1 || value > (device.CoilBytes ? 250 : 2000)) {
            return exceptionReply(id, function, IllegalValue);
        }
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(device.CoilBytes ? value : (value + 7) / 8),
                                       0);
        for (int i = 0; i < value; ++i) {
            const auto it = reg + i > 0xFFFF ? device.Coils.end()
                                             : device.Coils.find(static_cast<std::uint16_t>(reg + i));
            if (it == device.Coils.end()) {
                return exceptionReply(id, function, IllegalAddress);
            }
            if (it->second && device.CoilBytes) {
                bits[static_cast<std::size_t>(i)] = 1;
            } else if (it->second) {
                bits[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1 << (i % 8));
            }
        }
        r.push_back(static_cast<std::uint8_t>(bits.size()));
        r.insert(r.end(), bits.begin(), bits.end());
        break;
    }
    case 3:
    case 4: {
        if (value < 1 || value > 125) {
            return exceptionReply(id, function, IllegalValue);
        }
        r.push_back(static_cast<std::uint8_t>(2 * value));
        for (int i = 0; i < value; ++i) {
            const auto word = function == 3 ? device.readHolding(reg + i, nowMs) : device.readInput(reg + i);
            if (!word) {
                return exceptionReply(id, function, IllegalAddress);
            }
            r.push_back(static_cast<std::uint8_t>(*word >> 8));
            r.push_back(static_cast<std::uint8_t>(*word & 0xFF));
        }
        break;
    }
    case 5: {
        if (value != 0xFF00 && value != 0x0000) {
            return exceptionReply(id, function, IllegalValue);
        }
        const auto it = device.Coils.find(static_cast<std::uint16_t>(reg));
        if (it == device.Coils.end()) {
            return exceptionReply(id, function, IllegalAddress);
        }
        it->second = value == 0xFF00;
        r.assign(q.begin(), q.begin() + 6);
        break;
    }
    case 6: {
        const std::uint8_t code = device.writeHolding(reg, static_cast<std::uint16_t>(value), nowMs);
        if (code != 0) {
            return exceptionReply(id, function, code);
        }
        r.assign(q.begin(), q.begin() + 6);
        break;
    }
    }
    appendCrc(r);
    return r;
}

std::vector<FrameKind> builtinFrameKinds() {
    std::vector<FrameKind> kinds;
    kinds.push_back({"boot", matchBoot,
                     [](SimChain &chain, Channel channel, const std::vector<std::uint8_t> &q, int baud) {
                         const int id = q[0] | (q[1] << 8);
                         SimDevice *d = chain.findDevice(channel, id, baud);
                         return d ? one(d->Id, Framing::Boot, bootReply(*d, q)) : std::vector<Answer>{};
                     }});
    kinds.push_back({"legacy", matchLegacy,
                     [](SimChain &chain, Channel channel, const std::vector<std::uint8_t> &q, int baud) {
                         SimDevice *d = chain.findDevice(channel, q[2], baud);
                         if (!d || d->Legacy.empty()) {
                             return std::vector<Answer>{};
                         }
                         return one(d->Id, Framing::Legacy, legacyReply(*d, q));
                     }});
    kinds.push_back({"modbus", matchModbus,
                     [](SimChain &chain, Channel channel, const std::vector<std::uint8_t> &q, int baud) {
                         if (q[0] == 0) {
                             broadcast(chain, channel, q, baud);
                             return std::vector<Answer>{};
                         }
                         SimDevice *d = chain.findDevice(channel, q[0], baud);
                         const RequestScope scope = scopeOf(q);
                         return d ? one(d->Id, Framing::Modbus, modbusAnswer(chain, channel, *d, q, scope),
                                        scope)
                                  : std::vector<Answer>{};
                     }});
    return kinds;
}

} // namespace hvn::sim
