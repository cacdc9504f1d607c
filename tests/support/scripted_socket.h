#pragma once
// A socket backend on the application clock: the peer's reply to each send arrives in scripted pieces at
// virtual times, the peer may close, and every connect and send is recorded. TCP exchanges then run on
// virtual time, including splits and closes that a real peer cannot time exactly.
#include "tests/support/virtual_peer_socket.h"

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <vector>

namespace hvn::test {

class ScriptedSocket : public VirtualPeerSocket {
public:
    ScriptedSocket() : VirtualPeerSocket(100) {}

    struct Piece {
        int delayMs = 0; // after the send that triggers the reply
        QByteArray bytes;
    };
    struct Reply {
        std::vector<Piece> pieces; // none: silence
        int closeAfterMs = -1;     // >= 0: the peer closes this long after the send
    };
    struct Sent {
        qint64 atMs = 0;
        int handle = 0;
        QByteArray bytes;
    };

    // The answer to the next send, as one piece or in pieces.
    void queueReply(const QByteArray &bytes, int delayMs = 0);
    void queueReply(Reply reply);
    void queueSilence();

    // Failure switches.
    bool FailBuild = false;     // connect builds no socket
    bool RefuseConnect = false; // the connect is refused: the first send fails

    // Records.
    std::vector<Sent> Sends;

    int connect(const QString &host, const QString &port) override;
    int send(int handle, const std::uint8_t *bytes, int length) override;

private:
    std::deque<Reply> Replies;
};

} // namespace hvn::test
