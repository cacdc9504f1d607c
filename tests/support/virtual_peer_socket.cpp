/*
 * Keeps each test connection in a map keyed by handle, with the peer's bytes queued by the virtual
 * millisecond they arrive and moved into an arrived buffer once the application clock reaches that
 * time. The waits and receive call takeDue first, so bytes become visible only as virtual time
 * passes. A wait that finds nothing sleeps the clock to the earliest arrival, the peer's close or
 * its own limit. Handles come from open and are dropped by close, and subclasses check sends with
 * sendable.
 */
#include "tests/support/virtual_peer_socket.h"

#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hvn::test {

// Counts every open, refused ones included; handles rise by one from the subclass's first handle,
// so none is reused.
int VirtualPeerSocket::open(bool refused) {
    ++Connects;
    const int handle = NextHandle++;
    Connections[handle].refused = refused;
    return handle;
}

VirtualPeerSocket::Connection *VirtualPeerSocket::find(int handle) {
    const auto it = Connections.find(handle);
    return it == Connections.end() ? nullptr : &it->second;
}

// Stores the system's text for the error code as lastError and returns null, so callers can return
// its result directly.
VirtualPeerSocket::Connection *VirtualPeerSocket::failed(int error) {
    LastError = QString::fromLocal8Bit(std::strerror(error));
    return nullptr;
}

VirtualPeerSocket::Connection *VirtualPeerSocket::sendable(int handle) {
    Connection *c = find(handle);
    if (!c)
        return failed(EBADF);
    if (c->refused)
        return failed(ECONNREFUSED);
    // A close time at or before now means the peer has gone; -1 never matches.
    if (c->closesAt >= 0 && c->closesAt <= appClock().nowMs())
        return failed(EPIPE);
    return c;
}

void VirtualPeerSocket::takeDue(Connection &c) {
    const qint64 now = appClock().nowMs();
    // pending is ordered by time, so the loop stops at the first arrival still in the future;
    // arrivals at the same time keep their insertion order in the multimap.
    while (!c.pending.empty() && c.pending.begin()->first <= now) {
        c.arrived += c.pending.begin()->second;
        c.pending.erase(c.pending.begin());
    }
}

bool VirtualPeerSocket::readable(const Connection &c) {
    const bool closed = c.closesAt >= 0 && c.closesAt <= appClock().nowMs();
    // A closed or refusing peer counts as readable, so a wait returns and the next receive sees
    // the end or the error.
    return !c.arrived.isEmpty() || closed || c.refused;
}

// Sleeps on the clock up to the next arrival (or the peer's close) within ms.
int VirtualPeerSocket::waitReadable(int handle, int ms) {
    Connection *c = find(handle);
    if (!c) {
        failed(EBADF);
        return -1;
    }
    Clock &clock = appClock();
    takeDue(*c);
    if (readable(*c))
        return 0;
    // Example: now 1000, ms 500, next arrival at 1200: the clock sleeps 200, takes those bytes and
    // returns 0; with nothing due before 1500 it sleeps 500 and returns 1.
    qint64 next = clock.nowMs() + ms;
    if (!c->pending.empty())
        next = std::min(next, c->pending.begin()->first);
    if (c->closesAt >= 0)
        next = std::min(next, c->closesAt);
    clock.sleepMs(static_cast<int>(next - clock.nowMs()));
    takeDue(*c);
    return readable(*c) ? 0 : 1;
}

// Writes never wait here; only an unknown handle fails.
int VirtualPeerSocket::waitWritable(int handle, int) {
    return find(handle) ? 0 : -1;
}

int VirtualPeerSocket::receive(int handle, std::uint8_t *bytes, int length) {
    Connection *c = find(handle);
    if (!c || c->refused)
        return -1;
    takeDue(*c);
    // With no bytes, 0 stands for a peer that has closed (end of stream), and -1 for one that is
    // only silent.
    if (c->arrived.isEmpty())
        return readable(*c) ? 0 : -1;
    // Takes at most length bytes and leaves the rest for the next receive.
    const int n = std::min(length, static_cast<int>(c->arrived.size()));
    std::memcpy(bytes, c->arrived.constData(), static_cast<size_t>(n));
    c->arrived.remove(0, n);
    return n;
}

void VirtualPeerSocket::close(int handle) {
    // Only a known handle counts as a close, so closing twice counts once.
    if (Connections.erase(handle) > 0)
        ++Closes;
}

} // namespace hvn::test
