#pragma once
// The bootloader's own frame beside Modbus RTU: requests (address, 0xFF 0xFF, length, command, data,
// CRC-16/MODBUS low byte first) and the rules by which a reply is taken. Every rule reads only the bytes
// received and takes a reply only with a valid CRC and, where one device is asked, its ID in bytes 2 and
// 3 (low byte, then 0).
#include <cstdint>
#include <optional>
#include <vector>

namespace hvn {

enum class BootCommand : std::uint8_t {
    ReadProductId = 0x00,
    ReadSerialNumber = 0x01,
    ReadModelName = 0x02,
    ReadHwVersion = 0x03,
    ReadSwVersion = 0x04,
    EnterBoot1 = 0x05,
    EnterBoot2 = 0x06,
    Program10 = 0x10,
    SelectProcessor = 0x11,
    SelectBank = 0x12,
    BankClose = 0x13,
    Done = 0x14,
    QueryBootMode = 0x16,
    Program20 = 0x20,
    ReadProgress = 0x90,
};

constexpr std::uint16_t BootBroadcast = 0xE000;
// Over TCP both address bytes carry the ID.
constexpr std::uint16_t TcpBootAddress(int id) {
    return static_cast<std::uint16_t>((id & 0xFF) | (id & 0xFF) << 8);
}
// A Program20 block announces the next one; this code acknowledges a block over TCP.
constexpr std::uint8_t Program20Ack = 0xA0;

class BootFrame {
public:
    static constexpr int MaxProgram10Bytes = 250;
    static constexpr int MaxProgram20Bytes = 246;

    // Command with data bytes; empty when the length byte cannot hold them.
    static BootFrame Make(std::uint16_t address, BootCommand command,
                          const std::vector<std::uint8_t> &data = {});
    static BootFrame EnterBoot1(std::uint16_t address);
    static BootFrame EnterBoot2(std::uint16_t address);
    static BootFrame SelectBank(std::uint16_t address, std::uint32_t startAddress);
    static BootFrame BankClose(std::uint16_t address, std::uint32_t bytesSent);
    // Length byte 1, yet one 0x00 data byte inside the CRC: 9 bytes.
    static BootFrame ReadProgress(std::uint16_t address);
    static BootFrame Program10(std::uint32_t blockAddress, const std::uint8_t *data, int n);
    static BootFrame Program20(std::uint16_t address, std::uint32_t blockAddress, std::uint32_t nextAddress,
                               const std::uint8_t *data, int n);

    const std::vector<std::uint8_t> &bytes() const { return Bytes; }
    int size() const { return static_cast<int>(Bytes.size()); }
    bool empty() const { return Bytes.empty(); }

private:
    std::vector<std::uint8_t> Bytes;
};

// A reply frame found in the received bytes.
struct BootReply {
    int Start = 0;
    int Size = 0;
    std::uint16_t Id = 0; // bytes 2 and 3, low byte first
    std::uint8_t Length = 0;
    std::uint8_t Code = 0;
    const std::uint8_t *Data = nullptr; // Length - 1 bytes (the progress reply: one)
};

// The frame starting at pos: 0xFF 0xFF, a length of at least 1, inside the count bytes, CRC valid.
std::optional<BootReply> BootReplyAt(const std::uint8_t *rx, int count, int pos);
// L = 1 with code 0x80 + the command.
bool IsUnsupportedReply(const BootReply &reply, BootCommand command);

// Whole-buffer rule: everything received is one reply from device id.
std::optional<BootReply> AcceptWholeBuffer(const std::uint8_t *rx, int count, int id);
// Start rule: the reply begins at the first byte with the expected length and code; id < 0 skips the ID
// test; over TCP byte 3 may also carry the ID.
std::optional<BootReply> AcceptAtStart(const std::uint8_t *rx, int count, int id, std::uint8_t length,
                                       std::uint8_t code, bool tcp = false);

// Search rule checkers: the first position whose frame passes the checker's tests.
enum class EnterBootReply { None, Confirmed, Refused };
// A one-byte reply from id: its code confirms (the command echoed) or refuses (any other code).
EnterBootReply CheckEnterBootReply(const std::uint8_t *rx, int count, int id, BootCommand command);
bool CheckSelectProcessorReply(const std::uint8_t *rx, int count, int id);
struct BankInfo {
    std::uint8_t Bank = 0;
    std::uint32_t StartAddress = 0;
};
std::optional<BankInfo> CheckSelectBankReply(const std::uint8_t *rx, int count, int id);
struct BankCloseCheck {
    bool Ok = false;
    std::vector<std::uint16_t> Checksums; // of every bank-close reply from id met on the way, in order
};
BankCloseCheck CheckBankCloseReply(const std::uint8_t *rx, int count, int id, std::uint16_t expected);
// The bank number of Done's reply.
std::optional<std::uint8_t> CheckDoneReply(const std::uint8_t *rx, int count, int id);
struct RetryRequest {
    int Id = 0;
    std::uint32_t Address = 0;
};
// An unsolicited request to resume programming from an address, from a device ID 1 to 253.
std::optional<RetryRequest> FindRetryRequest(const std::uint8_t *rx, int count);

} // namespace hvn
