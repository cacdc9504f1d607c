#pragma once
// The TCP client of the Wi-Fi module transport: BSD sockets, one socket per slot 0..255.
#include <QString>
#include <array>
#include <cstdint>

namespace hvn {

class HvnClient {
public:
    static constexpr int ReceiveBufferSize = 1024;
    static constexpr int SlotCount = 256;

    HvnClient();
    ~HvnClient();
    HvnClient(const HvnClient &) = delete;
    HvnClient &operator=(const HvnClient &) = delete;

    int Startup();
    int Cleanup();
    int Connect(int slot, const QString &host, const QString &port);
    int Send(int slot, const std::uint8_t *bytes, int length);
    int WaitReadable(int socket, int seconds);
    int Receive(int slot, int seconds);
    // Appends what arrives within ms to the bytes of the last receive; 1 when nothing more came.
    int ReceiveMore(int slot, int ms);
    void CloseAll();
    // Closes the slot's socket and empties the slot.
    void CloseSlot(int slot);
    // Drops bytes already waiting on the slot's socket (a late or oversized reply).
    void DiscardInput(int slot);
    bool HasSocket(int slot) const { return slot >= 0 && slot < SlotCount && Sockets[slot] != -1; }

    std::array<std::uint8_t, ReceiveBufferSize + 1> ReceiveBuffer{};
    std::int32_t ReceivedLength = 0;
    std::array<int, SlotCount> Sockets; // -1 = no socket in that slot
    // How long a send waits for a connect still in progress (the receive time limit of the exchange).
    int ConnectWaitSeconds = 6;
};

} // namespace hvn
