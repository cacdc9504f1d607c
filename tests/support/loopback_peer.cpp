/*
 * Serves a scripted TCP peer on loopback, driven step by step from the test thread. The
 * constructor listens on a kernel-chosen port. Each pump() first accepts every waiting connection,
 * then serves each connection once, then drops those that were closed. serve() cuts the received
 * bytes into requests of RequestLength and uses one script step for each request.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace hvn::test {

namespace {
// Loopback delivers within the sender's call; the short wait only covers a busy machine.
constexpr int ArrivalWaitMs = 5;
} // namespace

LoopbackPeer::LoopbackPeer() {
    // The listener is non-blocking, so accept4 in pump() returns at once when nobody is waiting.
    ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (ListenFd < 0 || ::bind(ListenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(ListenFd, 8) != 0)
        throw std::runtime_error("loopback peer cannot listen");
    // Port 0 let the kernel choose, so the actual port is read back here.
    socklen_t len = sizeof a;
    ::getsockname(ListenFd, reinterpret_cast<sockaddr *>(&a), &len);
    Port = ntohs(a.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    stopListening();
    for (Connection &c : Connections)
        ::close(c.Fd);
}

void LoopbackPeer::stopListening() {
    if (ListenFd >= 0)
        ::close(ListenFd);
    ListenFd = -1;
}

void LoopbackPeer::pump() {
    for (;;) {
        if (ListenFd < 0)
            break;
        const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // A failure, including the case where no connection is pending, ends the accept loop for
        // this pump.
        if (fd < 0)
            break;
        Connections.push_back({fd, {}});
        ++Accepted;
    }
    for (std::size_t i = 0; i < Connections.size(); ++i)
        serve(Connections[i]);
    // Only connections still open are kept, so OpenConnections() counts live ones only.
    std::vector<Connection> open;
    for (const Connection &c : Connections)
        if (c.Fd >= 0)
            open.push_back(c);
    Connections = open;
}

void LoopbackPeer::serve(Connection &c) {
    pollfd p{c.Fd, POLLIN, 0};
    // At most one recv per pump; with no data within ArrivalWaitMs the connection is left for the
    // next pump.
    if (::poll(&p, 1, ArrivalWaitMs) <= 0)
        return;
    char buf[2048];
    const ssize_t n = ::recv(c.Fd, buf, sizeof buf, MSG_DONTWAIT);
    // Zero bytes means the sender closed its side; the connection is then closed and removed at
    // the end of pump().
    if (n <= 0) {
        ::close(c.Fd);
        c.Fd = -1;
        return;
    }
    c.Pending.append(buf, static_cast<int>(n));
    // With RequestLength 8, 17 received bytes give two requests and leave one byte pending for a
    // later pump.
    while (c.Fd >= 0 && c.Pending.size() >= RequestLength) {
        Requests.push_back(c.Pending.left(RequestLength));
        c.Pending.remove(0, RequestLength);
        // Once the script is used up, each request gets a default Silent step: it is recorded but
        // not answered.
        const Step step = Script.empty() ? Step{} : Script.front();
        if (!Script.empty())
            Script.pop_front();
        if (step.action == Action::Answer || step.action == Action::ShutWrite)
            ::send(c.Fd, step.reply.constData(), static_cast<size_t>(step.reply.size()), MSG_NOSIGNAL);
        if (step.action == Action::ShutWrite) {
            ::shutdown(c.Fd, SHUT_WR);
        } else if (step.action == Action::Close) {
            ::close(c.Fd);
            // Setting Fd to -1 ends the loop, so any requests still pending on this connection are
            // discarded with it.
            c.Fd = -1;
        }
    }
}

} // namespace hvn::test
