/*
 * Keeps one backend socket handle per numbered slot and makes every wait cooperative, sleeping in
 * short slices and running window events between them. Send and Receive wait for readiness first
 * and close the slot on failure or end of stream, so a caller then finds the slot empty and must
 * connect again. Receive restarts the shared buffer, ReceiveMore appends to it, and both keep a
 * NUL after the bytes; most failures record their reason in LastError.
 */
#include "link/hvnclient.h"

#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hvn {

namespace {

bool validSlot(int slot) {
    return slot >= 0 && slot < HvnClient::SlotCount;
}

} // namespace

HvnClient::HvnClient() : HvnClient(makePosixSocketBackend()) {}

HvnClient::HvnClient(std::shared_ptr<SocketBackend> backend) : Backend(std::move(backend)) {
    Sockets.fill(-1);
}

HvnClient::~HvnClient() {
    CloseAll();
}

void HvnClient::setBackend(std::shared_ptr<SocketBackend> backend) {
    // Handles belong to the old backend, so they are closed through it before it is replaced.
    CloseAll();
    Backend = std::move(backend);
}

// POSIX sockets need no library start; sends use MSG_NOSIGNAL instead of a process-wide SIGPIPE setting.
int HvnClient::Startup() {
    return 0;
}

int HvnClient::Cleanup() {
    return 0;
}

// The wait ends as soon as the socket is ready; it is cut into slices only so window events keep running.
int HvnClient::WaitFor(int handle, Direction direction, qint64 limitMs) {
    Clock &clock = appClock();
    const qint64 deadline = clock.nowMs() + limitMs;
    for (;;) {
        // Clamped at zero, so a passed deadline still gives one last poll; a 25 ms limit waits in
        // slices of 10, 10 and 5.
        const qint64 left = std::max<qint64>(deadline - clock.nowMs(), 0);
        const int slice = static_cast<int>(std::min<qint64>(left, PumpEveryMs));
        const int r = direction == Direction::Read ? Backend->waitReadable(handle, slice)
                                                   : Backend->waitWritable(handle, slice);
        // Ready (0) or failure (-1) ends the wait at once; a slice's time-out (1) goes on until
        // the deadline, where it becomes the overall time-out.
        if (r != 1 || clock.nowMs() >= deadline)
            return r;
        clock.processEvents();
    }
}

void HvnClient::NoteWaitFailure(int waitResult) {
    LastError = waitResult == 1 ? QString::fromLocal8Bit(std::strerror(ETIMEDOUT)) : Backend->lastError();
}

int HvnClient::NotConnected() {
    LastError = QString::fromLocal8Bit(std::strerror(ENOTCONN));
    return 1;
}

int HvnClient::Connect(int slot, const QString &host, const QString &port) {
    if (!validSlot(slot))
        return -1;
    // The slot's old socket is closed first, so a failed connect leaves the slot empty.
    CloseSlot(slot);
    if (host.isEmpty()) {
        LastError = QStringLiteral("no address of the module");
        return -1;
    }
    const int handle = Backend->connect(host, port);
    appClock().processEvents();
    if (handle < 0) {
        LastError = QStringLiteral("no socket could be built");
        return -1;
    }
    Sockets[slot] = handle;
    return 0;
}

int HvnClient::Send(int slot, const std::uint8_t *bytes, int length) {
    if (!HasSocket(slot))
        return NotConnected();
    const int handle = Sockets[slot];
    int sent = 0;
    bool failed = false;
    while (sent < length && !failed) {
        // A connect still in progress (or a full send queue) is awaited up to the receive limit.
        const int ready = WaitFor(handle, Direction::Write, ConnectWaitSeconds * 1000LL);
        if (ready != 0) {
            NoteWaitFailure(ready);
            failed = true;
            break;
        }
        // A partial send leaves the rest for the next round, which waits for writability again.
        const int n = Backend->send(handle, bytes + sent, length - sent);
        if (n < 0) {
            LastError = Backend->lastError();
            failed = true;
        } else {
            sent += n;
        }
    }
    appClock().processEvents();
    if (!failed)
        return 0;
    // Any failure drops the socket, so the caller must connect the slot again.
    CloseSlot(slot);
    return 1;
}

int HvnClient::WaitReadable(int socket, int seconds) {
    // The extra millisecond makes zero seconds wait 1 ms instead of a single zero-length poll.
    return WaitFor(socket, Direction::Read, seconds * 1000LL + 1);
}

int HvnClient::Receive(int slot, int seconds) {
    // Cleared before any check, so a failed receive leaves an empty, NUL-terminated buffer.
    ReceiveBuffer.fill(0);
    ReceivedLength = 0;
    if (!HasSocket(slot))
        return NotConnected();
    const int ready = WaitReadable(Sockets[slot], seconds);
    appClock().processEvents();
    if (ready != 0) {
        NoteWaitFailure(ready);
        CloseSlot(slot);
        return 1;
    }
    // At most 1023 bytes are read, so the NUL after them always fits; a negative result counts as
    // no bytes.
    const int n = Backend->receive(Sockets[slot], ReceiveBuffer.data(), ReceiveBufferSize - 1);
    ReceivedLength = std::max(n, 0);
    ReceiveBuffer[ReceivedLength] = 0;
    // The module ended the stream: sends might still be taken, but no reply would ever come on it.
    if (n == 0)
        CloseSlot(slot);
    return 0;
}

int HvnClient::ReceiveMore(int slot, int ms) {
    if (!HasSocket(slot) || ReceivedLength >= ReceiveBufferSize - 1)
        return 1;
    if (WaitFor(Sockets[slot], Direction::Read, ms) != 0)
        return 1;
    const int n = Backend->receive(Sockets[slot], ReceiveBuffer.data() + ReceivedLength,
                                   ReceiveBufferSize - 1 - ReceivedLength);
    if (n == 0)
        CloseSlot(slot);
    if (n <= 0)
        return 1;
    ReceivedLength += n;
    ReceiveBuffer[ReceivedLength] = 0;
    return 0;
}

void HvnClient::DiscardInput(int slot) {
    if (!HasSocket(slot))
        return;
    std::uint8_t scrap[256];
    // Reads and drops 256 bytes at a time until the backend returns no bytes or an error.
    while (Backend->receive(Sockets[slot], scrap, sizeof scrap) > 0) {
    }
}

void HvnClient::CloseSlot(int slot) {
    if (!HasSocket(slot))
        return;
    Backend->close(Sockets[slot]);
    Sockets[slot] = -1;
}

void HvnClient::CloseAll() {
    for (int slot = 0; slot < SlotCount; ++slot)
        CloseSlot(slot);
}

} // namespace hvn
