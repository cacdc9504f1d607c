/*
 * Adds two simulated Auto ID frame kinds to a SimChain. Each kind pairs a matcher with an answer
 * builder. The matcher returns -1 when the bytes so far cannot be the frame, 0 while they fit but
 * are too few, or else the frame length. The scan is checked by CRC and answered by every device
 * with a serial number at the frame's baud. The assignment sets the slave ID of each device whose
 * padded serial field matches. The shared AutoIdSwitches, guarded by their mutex, let noise be put
 * in front of a scan's replies.
 */
#include "sim/autoid_frames.h"

#include "link/crc16.h"

#include <algorithm>

namespace hvn::sim {

namespace {

constexpr std::size_t SerialLength = 16;
constexpr std::size_t ScanLength = 6;
constexpr std::size_t AssignLength = 21;

// 55 AA AC 0F [CRC]
int matchScan(const std::uint8_t *buf, std::size_t n) {
    static const std::uint8_t head[4] = {0x55, 0xAA, 0xAC, 0x0F};
    // Only the bytes received so far are compared, so a partial frame that starts right is not
    // rejected.
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i)
        if (buf[i] != head[i])
            return -1;
    if (n < ScanLength)
        return 0;
    // The CRC covers the four head bytes; buf[4] must hold its low byte and buf[5] its high byte.
    const std::uint16_t crc = Crc16Modbus(buf, 4);
    return buf[4] == (crc & 0xFF) && buf[5] == (crc >> 8) ? static_cast<int>(ScanLength) : -1;
}

// AA 55 [id] [16 serial bytes] 55 [id], no CRC
int matchAssign(const std::uint8_t *buf, std::size_t n) {
    // Like the scan, only the head bytes already present are checked.
    if ((n >= 1 && buf[0] != 0xAA) || (n >= 2 && buf[1] != 0x55))
        return -1;
    if (n < AssignLength)
        return 0;
    // Byte 19 must be 0x55 and byte 20 must repeat the ID from byte 2; bytes 3 to 18 carry the
    // serial field.
    return buf[19] == 0x55 && buf[20] == buf[2] ? static_cast<int>(AssignLength) : -1;
}

} // namespace

void AutoIdSwitches::setNoise(std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(Mutex);
    Noise = std::move(bytes);
}

std::vector<std::uint8_t> AutoIdSwitches::noise() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Noise;
}

std::vector<std::uint8_t> serialField(const std::string &serial) {
    // A serial number is cut to 16 bytes and then padded with zero bytes: "AB12" gives its four
    // characters followed by twelve zeros.
    std::vector<std::uint8_t> field(
        serial.begin(), serial.begin() + static_cast<std::ptrdiff_t>(std::min(serial.size(), SerialLength)));
    field.resize(SerialLength, 0);
    return field;
}

std::shared_ptr<AutoIdSwitches> addAutoIdFrames(SimChain &chain) {
    auto switches = std::make_shared<AutoIdSwitches>();

    chain.addFrameKind(
        {"autoid-scan", matchScan,
         [switches](SimChain &c, Channel channel, const std::vector<std::uint8_t> &, int baud) {
             std::vector<Answer> answers;
             if (channel != Channel::Serial)
                 return answers;
             for (int i = 0; i < c.deviceCount(); ++i) {
                 c.withDevice(i, [&](SimDevice &d) {
                     // Devices without a serial number, or set to another baud code, stay silent.
                     if (d.Serial.empty() || d.BaudCode != baud)
                         return;
                     Answer a;
                     a.SlaveId = d.Id;
                     a.Kind = Framing::Other;
                     // The reply is 55 AA, the 16-byte serial field, then the CRC: 20 bytes in
                     // all.
                     a.Bytes = {0x55, 0xAA};
                     const auto field = serialField(d.Serial);
                     a.Bytes.insert(a.Bytes.end(), field.begin(), field.end());
                     appendCrc(a.Bytes);
                     answers.push_back(std::move(a));
                 });
             }
             const auto noise = switches->noise();
             // Noise goes in front of the first reply only, and only when some device answered.
             if (!answers.empty() && !noise.empty())
                 answers.front().Bytes.insert(answers.front().Bytes.begin(), noise.begin(), noise.end());
             return answers;
         }});

    chain.addFrameKind(
        {"autoid-assign", matchAssign,
         [](SimChain &c, Channel channel, const std::vector<std::uint8_t> &q, int baud) {
             std::vector<Answer> answers;
             const int id = q[2];
             // IDs outside 1..249 are not assigned and get no reply.
             if (channel != Channel::Serial || id < 1 || id > 249)
                 return answers;
             const std::vector<std::uint8_t> field(q.begin() + 3, q.begin() + 3 + SerialLength);
             for (int i = 0; i < c.deviceCount(); ++i) {
                 c.withDevice(i, [&](SimDevice &d) {
                     // Matching on the padded field compares the device's serial number in the
                     // same form the master sent it; every device that matches takes the ID and
                     // answers.
                     if (d.Serial.empty() || d.BaudCode != baud || serialField(d.Serial) != field)
                         return;
                     d.Id = id;
                     Answer a;
                     a.SlaveId = d.Id;
                     a.Kind = Framing::Other;
                     // The acknowledgement is AA 55, the new ID, then the CRC.
                     a.Bytes = {0xAA, 0x55, static_cast<std::uint8_t>(id)};
                     appendCrc(a.Bytes);
                     answers.push_back(std::move(a));
                 });
             }
             return answers;
         }});
    return switches;
}

} // namespace hvn::sim
