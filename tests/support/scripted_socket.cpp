/*
 * Feeds a VirtualPeerSocket from a queue of scripted replies. Each accepted send pops the next
 * reply and schedules its pieces, and any close, relative to the send time.
 */
#include "tests/support/scripted_socket.h"

#include "platform/clock.h"


namespace hvn::test {

void ScriptedSocket::queueReply(const QByteArray &bytes, int delayMs) {
    // One piece and no close, so the peer stays open.
    Replies.push_back({{{delayMs, bytes}}, -1});
}

void ScriptedSocket::queueReply(Reply reply) {
    Replies.push_back(std::move(reply));
}

void ScriptedSocket::queueSilence() {
    Replies.emplace_back();
}

int ScriptedSocket::connect(const QString &, const QString &) {
    if (FailBuild)
        return -1;
    return open(RefuseConnect);
}

int ScriptedSocket::send(int handle, const std::uint8_t *bytes, int length) {
    Connection *c = sendable(handle);
    // A send the base refuses is not recorded and uses up no reply.
    if (!c)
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

} // namespace hvn::test
