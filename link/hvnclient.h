#pragma once
// The TCP client of the Wi-Fi module transport: one socket per slot 0..255, on a socket backend.
#include "link/socket_backend.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <memory>

namespace hvn {

class HvnClient {
public:
    static constexpr int ReceiveBufferSize = 1024;
    static constexpr int SlotCount = 256;
    // Window events run at least this often while a socket wait lasts.
    static constexpr int PumpEveryMs = 10;

    HvnClient();
    explicit HvnClient(std::shared_ptr<SocketBackend> backend);
    ~HvnClient();
    HvnClient(const HvnClient &) = delete;
    HvnClient &operator=(const HvnClient &) = delete;

    // Closes every slot before the new backend takes over.
    void setBackend(std::shared_ptr<SocketBackend> backend);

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
    std::array<int, SlotCount> Sockets; // backend handles; -1 = no socket in that slot
    // How long a send waits for a connect still in progress (the receive time limit of the exchange).
    int ConnectWaitSeconds = 6;
    // Why the last send or receive failed, in the system's words.
    QString LastError;

private:
    enum class Direction { Read, Write };
    // 0 when the socket is ready before limitMs pass, 1 on time-out, -1 when the wait fails.
    int WaitFor(int handle, Direction direction, qint64 limitMs);
    // Notes why a wait that did not end ready (1 or -1) failed.
    void NoteWaitFailure(int waitResult);
    // A send or receive on an empty slot: 1.
    int NotConnected();

    std::shared_ptr<SocketBackend> Backend;
};

} // namespace hvn
