#pragma once
// The part of a test socket backend that runs on the application clock: bytes of the peer arrive at
// virtual times, the peer may close or refuse, and a wait for them sleeps on the clock. What the peer
// answers to a send is the subclass's.
#include "link/socket_backend.h"

#include <QByteArray>
#include <QtGlobal>
#include <map>

namespace hvn::test {

class VirtualPeerSocket : public SocketBackend {
public:
    int Connects = 0;
    int Closes = 0;

    int waitReadable(int handle, int ms) override;
    int waitWritable(int handle, int ms) override;
    int receive(int handle, std::uint8_t *bytes, int length) override;
    void close(int handle) override;
    QString lastError() const override { return LastError; }

protected:
    explicit VirtualPeerSocket(int firstHandle) : NextHandle(firstHandle) {}

    struct Connection {
        bool refused = false;
        QByteArray in; // sent bytes the peer has not taken yet
        QByteArray arrived;
        std::multimap<qint64, QByteArray> pending;
        qint64 closesAt = -1; // the peer's close, -1 while it stays open
    };
    // A new connection's handle.
    int open(bool refused = false);
    Connection *find(int handle);
    // A connection that takes sends: known, not refused, not closed by the peer; otherwise null, with the
    // reason a system would give.
    Connection *sendable(int handle);

private:
    static void takeDue(Connection &c);
    static bool readable(const Connection &c);

    Connection *failed(int error);

    std::map<int, Connection> Connections;
    QString LastError;
    int NextHandle;
};

} // namespace hvn::test
