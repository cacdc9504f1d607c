#include "link/hvnclient.h"

#include "platform/clock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hvn {

namespace {

// The socket waits step on the application clock, so a test's virtual clock can run a 6 s limit at once.
constexpr int WaitStepMs = 1;

bool validSlot(int slot) {
    return slot >= 0 && slot < HvnClient::SlotCount;
}

// 0 when the socket shows one of the events before the limit, 1 on time-out, -1 when the wait fails.
int waitFor(int fd, short events, qint64 limitMs) {
    Clock &clock = appClock();
    const qint64 deadline = clock.nowMs() + limitMs;
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, 0);
        if (r < 0 && errno != EINTR)
            return -1;
        if (r > 0)
            return (p.revents & POLLNVAL) ? -1 : 0;
        if (clock.nowMs() >= deadline)
            return 1;
        clock.sleepMs(WaitStepMs);
    }
}

} // namespace

HvnClient::HvnClient() {
    Sockets.fill(-1);
}

HvnClient::~HvnClient() {
    CloseAll();
}

// POSIX sockets need no library start; sends use MSG_NOSIGNAL instead of a process-wide SIGPIPE setting.
int HvnClient::Startup() {
    return 0;
}

int HvnClient::Cleanup() {
    return 0;
}

int HvnClient::Connect(int slot, const QString &host, const QString &port) {
    if (!validSlot(slot))
        return -1;
    CloseSlot(slot);
    if (host.isEmpty())
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // The module's address is numeric text; a name is refused rather than sent to a resolver.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int looked =
        ::getaddrinfo(host.toLatin1().constData(), port.toLatin1().constData(), &hints, &found);
    appClock().processEvents();
    if (looked != 0 || !found)
        return -1;
    const int fd = ::socket(AF_INET, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        ::freeaddrinfo(found);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        ::freeaddrinfo(found);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Sockets[slot] = fd;
    // Not awaited: a refused or pending connect shows at the first send.
    ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    return 0;
}

int HvnClient::Send(int slot, const std::uint8_t *bytes, int length) {
    if (!HasSocket(slot))
        return 1;
    const int fd = Sockets[slot];
    int sent = 0;
    bool failed = false;
    while (sent < length && !failed) {
        // A connect still in progress (or a full send queue) is awaited up to the receive limit.
        if (waitFor(fd, POLLOUT, ConnectWaitSeconds * 1000LL) != 0) {
            failed = true;
            break;
        }
        const ssize_t n = ::send(fd, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<int>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            failed = true;
    }
    appClock().processEvents();
    if (!failed)
        return 0;
    CloseSlot(slot);
    return 1;
}

int HvnClient::WaitReadable(int socket, int seconds) {
    const int r = waitFor(socket, POLLIN, seconds * 1000LL + 1);
    if (r == 1)
        appClock().processEvents();
    return r;
}

int HvnClient::Receive(int slot, int seconds) {
    ReceiveBuffer.fill(0);
    ReceivedLength = 0;
    if (!HasSocket(slot))
        return 1;
    const int ready = WaitReadable(Sockets[slot], seconds);
    appClock().processEvents();
    if (ready != 0) {
        CloseSlot(slot);
        return 1;
    }
    const ssize_t n = ::recv(Sockets[slot], ReceiveBuffer.data(), ReceiveBufferSize - 1, 0);
    ReceivedLength = n > 0 ? static_cast<std::int32_t>(n) : 0;
    ReceiveBuffer[ReceivedLength] = 0;
    return 0;
}

int HvnClient::ReceiveMore(int slot, int ms) {
    if (!HasSocket(slot) || ReceivedLength >= ReceiveBufferSize - 1)
        return 1;
    if (waitFor(Sockets[slot], POLLIN, ms) != 0)
        return 1;
    const ssize_t n = ::recv(Sockets[slot], ReceiveBuffer.data() + ReceivedLength,
                             static_cast<size_t>(ReceiveBufferSize - 1 - ReceivedLength), 0);
    if (n <= 0)
        return 1;
    ReceivedLength += static_cast<std::int32_t>(n);
    ReceiveBuffer[ReceivedLength] = 0;
    return 0;
}

void HvnClient::DiscardInput(int slot) {
    if (!HasSocket(slot))
        return;
    std::uint8_t scrap[256];
    while (::recv(Sockets[slot], scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }
}

void HvnClient::CloseSlot(int slot) {
    if (!HasSocket(slot))
        return;
    ::close(Sockets[slot]);
    Sockets[slot] = -1;
}

void HvnClient::CloseAll() {
    for (int slot = 0; slot < SlotCount; ++slot)
        CloseSlot(slot);
}

} // namespace hvn
