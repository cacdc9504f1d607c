// Auto ID: the scan broadcast that every device answers with its serial number, and the ID assignment
// addressed by serial number. These frames bypass the Modbus request path and go straight to the port.
#include "link/crc16.h"
#include "link/modbus.h"
#include "link/waits.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace hvn {

namespace {

constexpr int ScanReplyLength = 20;
constexpr int AssignFrameLength = 21;
constexpr int ExaminedBytes = 1000;
constexpr int AssignTries = 5;
constexpr int CollectWaitMs = 3000;
constexpr int AckWaitMs = 200;
constexpr int RetryWaitMs = 500;

// Bytes a serial number may hold; the first other byte ends it.
bool serialByteKept(std::uint8_t b) {
    return (b >= 48 && b <= 165) || b == 0 || b == 32;
}

bool isScanReply(const std::uint8_t *p) {
    if (p[0] != 0x55 || p[1] != 0xAA)
        return false;
    const std::uint16_t crc = Crc16Modbus(p, ScanReplyLength - 2);
    return p[18] == (crc & 0xFF) && p[19] == (crc >> 8);
}

} // namespace

int Modbus::ClearAutoIdTables() {
    for (auto &serial : AutoIdSerials)
        serial.fill(0);
    AutoIdNewIds.fill(0);
    AutoIdCount = 0;
    return 0;
}

int Modbus::SendAutoIdBroadcast() {
    // The frames reach devices on the RS-485 line only; a radio modem would take them as its own text.
    if (TransportMode != TransportSerial)
        return 1;
    const std::uint8_t head[4] = {0x55, 0xAA, 0xAC, 0x0F};
    const std::uint16_t crc = Crc16Modbus(head, 4);
    std::copy(head, head + 4, Port.TxFrame.begin());
    Port.TxFrame[4] = static_cast<std::uint8_t>(crc & 0xFF);
    Port.TxFrame[5] = static_cast<std::uint8_t>(crc >> 8);
    TxLength = 6;
    if (Port.WriteFrame(TxLength) != 0) {
        Host->lineLost();
        return 1;
    }
    LogTx();
    return 0;
}

int Modbus::CollectAutoIdReplies() {
    WaitPumping(CollectWaitMs);
    appClock().processEvents();
    if (Port.ReadNow() != 0) {
        Host->lineLost();
        return -1;
    }
    LogRx();
    const int examined = std::min<int>(Port.RxCount, ExaminedBytes);
    for (int at = 0; at + ScanReplyLength <= examined; ++at) {
        const std::uint8_t *reply = Port.RxBuffer.data() + at;
        if (!isScanReply(reply))
            continue;
        std::array<std::uint8_t, AutoIdSerialLength + 1> serial{};
        for (int k = 0; k < AutoIdSerialLength && serialByteKept(reply[2 + k]); ++k)
            serial[k] = reply[2 + k];
        const char *text = reinterpret_cast<const char *>(serial.data());
        const bool known = std::any_of(AutoIdSerials.begin(), AutoIdSerials.end(), [&](const auto &slot) {
            return std::strcmp(reinterpret_cast<const char *>(slot.data()), text) == 0;
        });
        if (known)
            continue;
        const auto freeSlot = std::find_if(AutoIdSerials.begin(), AutoIdSerials.end(),
                                           [](const auto &slot) { return slot[0] == 0; });
        if (freeSlot == AutoIdSerials.end())
            continue;
        *freeSlot = serial;
        ++AutoIdCount;
    }
    return 0;
}

int Modbus::AssignAutoIds() {
    if (TransportMode != TransportSerial)
        return 1;
    for (int i = 0; i < AutoIdSlots; ++i) {
        AutoIdDone[i] = 0;
        const int id = AutoIdNewIds[i];
        if (id < 1 || id > 249)
            continue;
        auto &frame = Port.TxFrame;
        frame[0] = 0xAA;
        frame[1] = 0x55;
        frame[2] = static_cast<std::uint8_t>(id);
        std::copy(AutoIdSerials[i].begin(), AutoIdSerials[i].begin() + AutoIdSerialLength, frame.begin() + 3);
        frame[19] = 0x55;
        frame[20] = static_cast<std::uint8_t>(id);
        TxLength = AssignFrameLength;
        for (int attempt = 0; attempt < AssignTries; ++attempt) {
            Port.PurgeInput(); // a late acknowledgement of the device before must not stand in front of this
                               // one
            if (Port.WriteFrame(TxLength) != 0)
                return 1;
            LogTx();
            appClock().sleepMs(AckWaitMs);
            if (Port.ReadNow() != 0)
                return 1;
            LogRx();
            const auto &rx = Port.RxBuffer;
            if (Port.RxCount >= 3 && rx[0] == 0xAA && rx[1] == 0x55 && rx[2] == id) {
                AutoIdDone[i] = 1;
                break;
            }
            appClock().sleepMs(RetryWaitMs);
        }
    }
    return 0;
}

} // namespace hvn
