/*
 * Keeps one Connection per handle. send feeds whole frames to the chain and files the reply chunks
 * in pending by arrival time. waitReadable, receive and readable then work from the chunks moved
 * into arrived. A close time that has passed makes the connection readable and refuses further
 * sends.
 */
#include "tests/support/sim_socket_link.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hvn::test {

SimSocketLink::Connection *SimSocketLink::find(int handle) {
    const auto it = Connections.find(handle);
    return it == Connections.end() ? nullptr : &it->second;
}

void SimSocketLink::takeDue(Connection &c) {
    const qint64 now = appClock().nowMs();
    while (!c.pending.empty() && c.pending.begin()->first <= now) {
        c.arrived += c.pending.begin()->second;
        c.pending.erase(c.pending.begin());
    }
}

bool SimSocketLink::readable(const Connection &c) {
    // A closed peer counts as readable, so receive can report the close as 0.
    return !c.arrived.isEmpty() || (c.closesAt >= 0 && c.closesAt <= appClock().nowMs());
}

int SimSocketLink::connect(const QString &, const QString &) {
    ++Connects;
    // Handles start at 200 and are not reused, and connect never fails.
    const int handle = NextHandle++;
    Connections[handle] = Connection{};
    return handle;
}

int SimSocketLink::send(int handle, const std::uint8_t *bytes, int length) {
    Connection *c = find(handle);
    const qint64 now = appClock().nowMs();
    if (!c || (c->closesAt >= 0 && c->closesAt <= now))
        return -1;
    c->in.append(reinterpret_cast<const char *>(bytes), length);
    // Whole frames go to the chain; bytes that start none are dropped, as the module's server does.
    while (!c->in.isEmpty() && c->closesAt < 0) {
        const auto *buf = reinterpret_cast<const std::uint8_t *>(c->in.constData());
        const sim::MatchResult m = Chain.match(buf, static_cast<std::size_t>(c->in.size()));
        // Length 0 means the frame is not whole yet, so the bytes wait for the next send.
        if (m.Length == 0)
            break;
        if (m.Length < 0) {
            c->in.remove(0, 1);
            continue;
        }
        const std::vector<std::uint8_t> frame(buf, buf + m.Length);
        c->in.remove(0, m.Length);
        const sim::Reply reply = Chain.handleFrame(sim::Channel::Tcp, frame, 0);
        if (reply.Drop) {
            // Frames after a dropping one stay unhandled, since the loop stops once closesAt is
            // set.
            c->closesAt = now;
            break;
        }
        qint64 at = now;
        for (const sim::Chunk &chunk : reply.Chunks) {
            // Delays add up from the send time: delays of 5 and 3 sent at 1000 give arrivals at
            // 1005 and 1008.
            at += chunk.DelayMs;
            c->pending.emplace(at, QByteArray(reinterpret_cast<const char *>(chunk.Bytes.data()),
                                              static_cast<int>(chunk.Bytes.size())));
        }
    }
    return length;
}

// Sleeps on the clock up to the next arrival within ms.
int SimSocketLink::waitReadable(int handle, int ms) {
    Connection *c = find(handle);
    if (!c)
        return -1;
    Clock &clock = appClock();
    takeDue(*c);
    if (readable(*c))
        return 0;
    // Takes a single sleep to the earlier of the deadline and the next arrival. At 1000 with ms
    // 500, a chunk due at 1040 means a 40 ms sleep and 0, and one due at 1600 means a 500 ms sleep
    // and 1.
    qint64 next = clock.nowMs() + ms;
    if (!c->pending.empty())
        next = std::min(next, c->pending.begin()->first);
    clock.sleepMs(static_cast<int>(next - clock.nowMs()));
    takeDue(*c);
    return readable(*c) ? 0 : 1;
}

int SimSocketLink::waitWritable(int handle, int) {
    return find(handle) ? 0 : -1;
}

int SimSocketLink::receive(int handle, std::uint8_t *bytes, int length) {
    Connection *c = find(handle);
    if (!c)
        return -1;
    takeDue(*c);
    if (c->arrived.isEmpty())
        return readable(*c) ? 0 : -1;
    const int n = std::min(length, static_cast<int>(c->arrived.size()));
    std::memcpy(bytes, c->arrived.constData(), static_cast<size_t>(n));
    c->arrived.remove(0, n);
    return n;
}

void SimSocketLink::close(int handle) {
    Connections.erase(handle);
}

} // namespace hvn::test
