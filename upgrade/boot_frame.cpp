/*
 * Builds bootloader request frames and checks the replies in the receive buffer. Make lays out
 * every request: the address low byte first, two 0xFF bytes, a length byte, the command, the data,
 * then a Modbus CRC16 low byte first. A reply starts with two 0xFF bytes followed by the device
 * id. BootReplyAt validates one reply at a given offset, and the Check and Find functions use
 * search to scan the buffer for the first reply that passes their test. A Program builder returns
 * an empty frame when the data does not fit, and SendBlock10 and SendBlock20 treat that as a
 * failure.
 */
#include "upgrade/boot_frame.h"

#include "link/byte_order.h"
#include "link/crc16.h"
#include "link/device_words.h"

#include <algorithm>
#include <functional>

namespace hvn {

namespace {

// Writes the value low byte first, so 0x12345678 goes out as 78 56 34 12.
void put32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool fromDevice(const BootReply &reply, int id) {
    return reply.Id == id;
}

// Tries every start offset, so noise or other devices' replies in front of a match are passed
// over; the first reply with a good CRC that passes the test wins.
std::optional<BootReply> search(const std::uint8_t *rx, int count,
                                const std::function<bool(const BootReply &)> &test) {
    for (int pos = 0; pos < count; ++pos) {
        const std::optional<BootReply> reply = BootReplyAt(rx, count, pos);
        if (reply && test(*reply))
            return reply;
    }
    return std::nullopt;
}

} // namespace

BootFrame BootFrame::Make(std::uint16_t address, BootCommand command, const std::vector<std::uint8_t> &data) {
    BootFrame frame;
    // The length byte counts the command plus the data, so at most 254 data bytes fit (254 + 1 =
    // 255); more gives an empty frame.
    if (data.size() > 254)
        return frame;
    auto &b = frame.Bytes;
    b.resize(data.size() + 8);
    b[0] = static_cast<std::uint8_t>(address & 0xFF);
    b[1] = static_cast<std::uint8_t>(address >> 8);
    b[2] = b[3] = 0xFF;
    // ReadProgress keeps a length byte of 1 for its one data byte.
    b[4] = command == BootCommand::ReadProgress ? 1 : static_cast<std::uint8_t>(data.size() + 1);
    b[5] = static_cast<std::uint8_t>(command);
    std::copy(data.begin(), data.end(), b.begin() + 6);
    // Cuts the frame back to header plus data so that the CRC covers exactly those bytes, and the
    // two CRC bytes land at the end. One data byte gives 7 bytes under the CRC and a 9-byte frame.
    b.resize(data.size() + 6);
    const std::uint16_t crc = Crc16Modbus(b.data(), static_cast<int>(b.size()));
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

BootFrame BootFrame::EnterBoot1(std::uint16_t address) {
    return Make(address, BootCommand::EnterBoot1, {EnterBoot1Guard.begin(), EnterBoot1Guard.end()});
}

BootFrame BootFrame::EnterBoot2(std::uint16_t address) {
    return Make(address, BootCommand::EnterBoot2, {EnterBoot2Guard.begin(), EnterBoot2Guard.end()});
}

BootFrame BootFrame::SelectBank(std::uint16_t address, std::uint32_t startAddress) {
    // A zero byte and then the start address low byte first: five data bytes, so the length byte
    // is 6.
    std::vector<std::uint8_t> data{0x00};
    put32(data, startAddress);
    return Make(address, BootCommand::SelectBank, data);
}

BootFrame BootFrame::BankClose(std::uint16_t address, std::uint32_t bytesSent) {
    std::vector<std::uint8_t> data{0x00};
    put32(data, bytesSent);
    return Make(address, BootCommand::BankClose, data);
}

BootFrame BootFrame::ReadProgress(std::uint16_t address) {
    return Make(address, BootCommand::ReadProgress, {0x00});
}

BootFrame BootFrame::Program10(std::uint32_t blockAddress, const std::uint8_t *data, int n) {
    // Two 4-byte addresses are not carried here, only the block address, and the frame always goes
    // to the broadcast address.
    if (n < 0 || n > MaxProgram10Bytes)
        return BootFrame();
    std::vector<std::uint8_t> payload;
    put32(payload, blockAddress);
    payload.insert(payload.end(), data, data + n);
    return Make(BootBroadcast, BootCommand::Program10, payload);
}

BootFrame BootFrame::Program20(std::uint16_t address, std::uint32_t blockAddress, std::uint32_t nextAddress,
                               const std::uint8_t *data, int n) {
    if (n < 0 || n > MaxProgram20Bytes)
        return BootFrame();
    std::vector<std::uint8_t> payload;
    // The block address and then the next address, both low byte first, go before the n data
    // bytes; the payload is 8 + n bytes.
    put32(payload, blockAddress);
    put32(payload, nextAddress);
    payload.insert(payload.end(), data, data + n);
    return Make(address, BootCommand::Program20, payload);
}

std::optional<BootReply> BootReplyAt(const std::uint8_t *rx, int count, int pos) {
    // Eight bytes is the smallest whole reply, and a zero length byte cannot hold a code, so
    // either one rejects the offset at once.
    if (pos < 0 || count - pos < 8 || rx[pos] != 0xFF || rx[pos + 1] != 0xFF || rx[pos + 4] == 0)
        return std::nullopt;
    BootReply reply;
    reply.Start = pos;
    reply.Id = static_cast<std::uint16_t>(rx[pos + 2] | rx[pos + 3] << 8);
    reply.Length = rx[pos + 4];
    reply.Code = rx[pos + 5];
    reply.Data = rx + pos + 6;
    // The progress reply carries one data byte behind a length byte of 1.
    const bool progress =
        reply.Length == 1 && reply.Code == static_cast<std::uint8_t>(BootCommand::ReadProgress);
    // Five header bytes plus Length, which includes the code byte. A retry request with length 5
    // gives a body of 10 and a size of 12.
    const int body = 5 + reply.Length + (progress ? 1 : 0);
    reply.Size = body + 2;
    if (count - pos < reply.Size)
        return std::nullopt;
    const std::uint16_t crc = Crc16Modbus(rx + pos, body);
    // The CRC is compared low byte first, in the same order Make appends it.
    if (rx[pos + body] != (crc & 0xFF) || rx[pos + body + 1] != (crc >> 8))
        return std::nullopt;
    return reply;
}

bool IsUnsupportedReply(const BootReply &reply, BootCommand command) {
    // A device that lacks a command answers with its code plus 0x80 and a length of 1.
    return reply.Length == 1 && reply.Code == 0x80 + static_cast<int>(command);
}

std::optional<BootReply> AcceptWholeBuffer(const std::uint8_t *rx, int count, int id) {
    const std::optional<BootReply> reply = BootReplyAt(rx, count, 0);
    // The reply must begin at offset 0 and fill the buffer exactly; any trailing byte rejects it.
    if (!reply || reply->Size != count || !fromDevice(*reply, id))
        return std::nullopt;
    return reply;
}

std::optional<BootReply> AcceptAtStart(const std::uint8_t *rx, int count, int id, std::uint8_t length,
                                       std::uint8_t code, bool tcp) {
    const std::optional<BootReply> reply = BootReplyAt(rx, count, 0);
    if (!reply || reply->Length != length || reply->Code != code)
        return std::nullopt;
    // A negative id accepts a reply from any device.
    const bool idOk = id < 0 || fromDevice(*reply, id) || (tcp && reply->Id == TcpBootAddress(id));
    return idOk ? reply : std::nullopt;
}

EnterBootReply CheckEnterBootReply(const std::uint8_t *rx, int count, int id, BootCommand command) {
    const std::optional<BootReply> reply =
        search(rx, count, [id](const BootReply &r) { return fromDevice(r, id) && r.Length == 1; });
    if (!reply)
        return EnterBootReply::None;
    return reply->Code == static_cast<std::uint8_t>(command) ? EnterBootReply::Confirmed
                                                             : EnterBootReply::Refused;
}

bool CheckSelectProcessorReply(const std::uint8_t *rx, int count, int id) {
    return search(rx, count,
                  [id](const BootReply &r) {
                      return fromDevice(r, id) && r.Length == 2 &&
                             r.Code == static_cast<std::uint8_t>(BootCommand::SelectProcessor);
                  })
        .has_value();
}

std::optional<BankInfo> CheckSelectBankReply(const std::uint8_t *rx, int count, int id) {
    const std::optional<BootReply> reply = search(rx, count, [id](const BootReply &r) {
        return fromDevice(r, id) && r.Length == 6 &&
               r.Code == static_cast<std::uint8_t>(BootCommand::SelectBank);
    });
    if (!reply)
        return std::nullopt;
    // The first data byte, then a little-endian 32-bit value from the next four bytes.
    return BankInfo{reply->Data[0], LittleEndian(reply->Data + 1)};
}

BankCloseCheck CheckBankCloseReply(const std::uint8_t *rx, int count, int id, std::uint16_t expected) {
    BankCloseCheck check;
    // Records the checksum of every length-4 reply from the device, even one with another code,
    // until one matches. Ok therefore reflects the last reply examined.
    search(rx, count, [&](const BootReply &r) {
        if (!fromDevice(r, id) || r.Length != 4)
            return false;
        const std::uint16_t checksum = static_cast<std::uint16_t>(r.Data[1] | r.Data[2] << 8);
        check.Checksums.push_back(checksum);
        check.Ok = r.Code == static_cast<std::uint8_t>(BootCommand::BankClose) && checksum == expected;
        return check.Ok;
    });
    return check;
}

std::optional<std::uint8_t> CheckDoneReply(const std::uint8_t *rx, int count, int id) {
    const std::optional<BootReply> reply = search(rx, count, [id](const BootReply &r) {
        return fromDevice(r, id) && r.Length == 2 && r.Code == static_cast<std::uint8_t>(BootCommand::Done);
    });
    if (!reply)
        return std::nullopt;
    return reply->Data[0];
}

std::optional<RetryRequest> FindRetryRequest(const std::uint8_t *rx, int count) {
    const std::optional<BootReply> reply = search(rx, count, [](const BootReply &r) {
        const bool code =
            r.Code == static_cast<std::uint8_t>(BootCommand::ReadProgress) || r.Code == Program20Ack;
        // Not tied to one device: any id from 1 to 253 counts. The first four data bytes hold the
        // address it asks for.
        return r.Length == 5 && code && r.Id >= 1 && r.Id <= 253;
    });
    if (!reply)
        return std::nullopt;
    return RetryRequest{reply->Id, LittleEndian(reply->Data)};
}

} // namespace hvn
