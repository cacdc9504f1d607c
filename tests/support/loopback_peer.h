#pragma once
// A scripted TCP peer on 127.0.0.1 (ephemeral port) that stands in for the Wi-Fi module. It runs on the
// test's own thread: pump() accepts connections and answers the requests that have arrived, one script
// step per request. Hook it to a virtual clock's pump so it serves while the link waits.
#include <QByteArray>
#include <cstdint>
#include <deque>
#include <vector>

namespace hvn::test {

class LoopbackPeer {
public:
    enum class Action { Answer, Silent, Close, ShutWrite };
    struct Step {
        Action action = Action::Silent;
        QByteArray reply;
    };

    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    std::uint16_t port() const { return Port; }
    // Stops listening, so further connects are refused.
    void stopListening();

    void answer(const QByteArray &reply) { Script.push_back({Action::Answer, reply}); }
    void staySilent() { Script.push_back({Action::Silent, {}}); }
    void closeConnection() { Script.push_back({Action::Close, {}}); }
    // Sends the bytes and then ends its sending side; the connection stays open for reading.
    void answerThenShutWrite(const QByteArray &bytes) { Script.push_back({Action::ShutWrite, bytes}); }

    // Accepts what is waiting and serves complete requests.
    void pump();

    // Bytes per request (8 for a Modbus request, 9 for a legacy request).
    int RequestLength = 8;
    std::vector<QByteArray> Requests;
    int Accepted = 0;
    int OpenConnections() const { return static_cast<int>(Connections.size()); }

private:
    struct Connection {
        int Fd = -1;
        QByteArray Pending;
    };
    void serve(Connection &c);

    int ListenFd = -1;
    std::uint16_t Port = 0;
    std::deque<Step> Script;
    std::vector<Connection> Connections;
};

} // namespace hvn::test
