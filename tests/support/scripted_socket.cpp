#include "tests/support/scripted_socket.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace hvn::test {

void ScriptedSocket::queueReply(const QByteArray &bytes, int delayMs) {
    Replies.push_back({{{delayMs, bytes}}, -1});
}

void ScriptedSocket::queueReply(Reply reply) {
    Replies.push_back(std::move(reply));
}

void ScriptedSocket::queueSilence() {
    Replies.emplace_back();
}

ScriptedSocket::Connection *ScriptedSocket::find(int handle) {
    const auto it = Connections.find(handle);
    return it == Connections.end() ? nullptr : &it->second;
}

void ScriptedSocket::takeDue(Connection &c) {
    const qint64 now = appClock().nowMs();
    while (!c.pending.empty() && c.pending.begin()->first <= now) {
        c.arrived += c.pending.begin()->second;
        c.pending.erase(c.pending.begin());
    }
}

bool ScriptedSocket::readable(const Connection &c) {
    const bool closed = c.closesAt >= 0 && c.closesAt <= appClock().nowMs();
    return !c.arrived.isEmpty() || closed || c.refused;
}

int ScriptedSocket::connect(const QString &, const QString &) {
    if (FailBuild)
        return -1;
    ++Connects;
    const int handle = NextHandle++;
    Connections[handle].refused = RefuseConnect;
    return handle;
}

int ScriptedSocket::send(int handle, const std::uint8_t *bytes, int length) {
    Connection *c = find(handle);
    if (!c || c->refused || (c->closesAt >= 0 && c->closesAt <= appClock().nowMs()))
        return -1;
    const qint64 now = appClock().nowMs();
    Sends.push_back({now, handle, QByteArray(reinterpret_cast<const char *>(bytes), length)});
    if (!Replies.empty()) {
        const Reply reply = Replies.front();
        Replies.pop_front();
        for (const Piece &p : reply.pieces)
            c->pending.emplace(now + p.delayMs, p.bytes);
        if (reply.closeAfterMs >= 0)
            c->closesAt = now + reply.closeAfterMs;
    }
    return length;
}

// Sleeps on the clock up to the next arrival (or the peer's close) within ms.
int ScriptedSocket::waitReadable(int handle, int ms) {
    Connection *c = find(handle);
    if (!c)
        return -1;
    Clock &clock = appClock();
    takeDue(*c);
    if (readable(*c))
        return 0;
    qint64 next = clock.nowMs() + ms;
    if (!c->pending.empty())
        next = std::min(next, c->pending.begin()->first);
    if (c->closesAt >= 0)
        next = std::min(next, c->closesAt);
    clock.sleepMs(static_cast<int>(next - clock.nowMs()));
    takeDue(*c);
    return readable(*c) ? 0 : 1;
}

int ScriptedSocket::waitWritable(int handle, int) {
    return find(handle) ? 0 : -1;
}

int ScriptedSocket::receive(int handle, std::uint8_t *bytes, int length) {
    Connection *c = find(handle);
    if (!c || c->refused)
        return -1;
    takeDue(*c);
    if (c->arrived.isEmpty())
        return readable(*c) ? 0 : -1;
    const int n = std::min(length, static_cast<int>(c->arrived.size()));
    std::memcpy(bytes, c->arrived.constData(), static_cast<size_t>(n));
    c->arrived.remove(0, n);
    return n;
}

void ScriptedSocket::close(int handle) {
    if (Connections.erase(handle) > 0)
        ++Closes;
}

} // namespace hvn::test
