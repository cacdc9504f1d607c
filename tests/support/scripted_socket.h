#pragma once
// A socket backend on the application clock: the peer's reply to each send arrives in scripted pieces at
// virtual times, the peer may close, and every connect and send is recorded. TCP exchanges then run on
// virtual time, including splits and closes that a real peer cannot time exactly.
#include "link/socket_backend.h"

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <map>
#include <vector>

namespace hvn::test {

class ScriptedSocket : public SocketBackend {
public:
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
    int Connects = 0;
    int Closes = 0;

    int connect(const QString &host, const QString &port) override;
    int send(int handle, const std::uint8_t *bytes, int length) override;
    int waitReadable(int handle, int ms) override;
    int waitWritable(int handle, int ms) override;
    int receive(int handle, std::uint8_t *bytes, int length) override;
    void close(int handle) override;

private:
    struct Connection {
        bool refused = false;
        QByteArray arrived;
        std::multimap<qint64, QByteArray> pending;
        qint64 closesAt = -1; // the peer's close, -1 while it stays open
    };
    Connection *find(int handle);
    static void takeDue(Connection &c);
    static bool readable(const Connection &c);

    std::map<int, Connection> Connections;
    std::deque<Reply> Replies;
    int NextHandle = 100;
};

} // namespace hvn::test
