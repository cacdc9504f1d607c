// The legacy STX/ETX request of the earlier inverter line and the rules its replies are judged by.
#include "link/crc16.h"
#include "link/modbus.h"
#include "platform/clock.h"

namespace hvn {

namespace {

constexpr std::uint8_t Stx = 0x02;
constexpr std::uint8_t Enq = 0x05;
constexpr std::uint8_t Ack = 0x06;
constexpr std::uint8_t Etx = 0x03;
constexpr int LegacyRequestLength = 9;
constexpr int LegacyOverhead = 7; // STX, ACK, ID, L, CRC low, CRC high, ETX

} // namespace

bool Modbus::LegacyRequestSent() const {
    const std::uint8_t *f = Port.TxFrame.data();
    return TxLength == LegacyRequestLength && f[0] == Stx && f[1] == Enq && f[8] == Etx;
}

int Modbus::LegacyReplyLength(const std::uint8_t *bytes, int available) {
    if (available < 4 || bytes[0] != Stx)
        return 0;
    return bytes[3] + LegacyOverhead;
}

std::uint8_t Modbus::CheckLegacyReply(const std::uint8_t *bytes, int length) {
    if (length < LegacyOverhead || bytes[0] != Stx || bytes[1] != Ack)
        return 0;
    const int l = bytes[3];
    if (length != l + LegacyOverhead || bytes[length - 1] != Etx)
        return 0;
    const std::uint16_t crc = Crc16Arc(bytes + 1, bytes + l + 3);
    return bytes[l + 4] == (crc & 0xFF) && bytes[l + 5] == (crc >> 8) ? 1 : 0;
}

int Modbus::RequestLegacy(std::uint8_t command, std::uint8_t subcommand) {
    if (TransportMode == TransportRadio) {
        // The radio carries only Modbus requests; sending would repeat the previous request's text.
        ClearReply();
        appClock().processEvents();
        return 0;
    }
    std::uint8_t *f = Port.TxFrame.data();
    f[0] = Stx;
    f[1] = Enq;
    f[2] = CurrentSlaveId;
    f[3] = 0x02;
    f[4] = command;
    f[5] = subcommand;
    const std::uint16_t crc = Crc16Arc(f + 1, f + 5);
    f[6] = static_cast<std::uint8_t>(crc & 0xFF);
    f[7] = static_cast<std::uint8_t>(crc >> 8);
    f[8] = Etx;
    TxLength = LegacyRequestLength;
    if (Transact() != 0)
        return 1;
    appClock().processEvents();
    return 0;
}

} // namespace hvn
