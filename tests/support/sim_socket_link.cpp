#include "tests/support/sim_socket_link.h"

#include "platform/clock.h"

#include <vector>

namespace hvn::test {

int SimSocketLink::connect(const QString &, const QString &) {
    return open();
}

int SimSocketLink::send(int handle, const std::uint8_t *bytes, int length) {
    Connection *c = sendable(handle);
    if (!c)
        return -1;
    const qint64 now = appClock().nowMs();
    c->in.append(reinterpret_cast<const char *>(bytes), length);
    // Whole frames go to the chain; bytes that start none are dropped, as the module's server does.
    while (!c->in.isEmpty() && c->closesAt < 0) {
        const auto *buf = reinterpret_cast<const std::uint8_t *>(c->in.constData());
        const sim::MatchResult m = Chain.match(buf, static_cast<std::size_t>(c->in.size()));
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
            c->closesAt = now;
            break;
        }
        qint64 at = now;
        for (const sim::Chunk &chunk : reply.Chunks) {
            at += chunk.DelayMs;
            c->pending.emplace(at, QByteArray(reinterpret_cast<const char *>(chunk.Bytes.data()),
                                              static_cast<int>(chunk.Bytes.size())));
        }
    }
    return length;
}

} // namespace hvn::test
