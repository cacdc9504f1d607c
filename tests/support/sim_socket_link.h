#pragma once
// A socket backend answered by an in-process simulated chain on the application clock, as the Wi-Fi
// module passes frames on: every frame sent goes to the chain's TCP channel, its reply pieces arrive at
// their virtual times, and a reply that drops the connection closes it. TCP runs then take virtual time,
// so a silent device costs no wall-clock seconds and a busy machine cannot move a time-out.
#include "link/socket_backend.h"
#include "sim/sim_chain.h"

#include <QByteArray>
#include <QtGlobal>
#include <map>

namespace hvn::test {

class SimSocketLink : public SocketBackend {
public:
    explicit SimSocketLink(sim::SimChain &chain) : Chain(chain) {}

    int Connects = 0;

    int connect(const QString &host, const QString &port) override;
    int send(int handle, const std::uint8_t *bytes, int length) override;
    int waitReadable(int handle, int ms) override;
    int waitWritable(int handle, int ms) override;
    int receive(int handle, std::uint8_t *bytes, int length) override;
    void close(int handle) override;

private:
    struct Connection {
        QByteArray in; // sent bytes that make no whole frame yet
        QByteArray arrived;
        std::multimap<qint64, QByteArray> pending;
        qint64 closesAt = -1;
    };
    Connection *find(int handle);
    static void takeDue(Connection &c);
    static bool readable(const Connection &c);

    sim::SimChain &Chain;
    std::map<int, Connection> Connections;
    int NextHandle = 200;
};

} // namespace hvn::test
