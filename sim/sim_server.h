#pragma once
// Serves a chain on its own thread: the RS-485 line on a pseudo-terminal, the radio modem on a second one
// and the Wi-Fi module on 127.0.0.1.
#include "sim/sim_chain.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace hvn::sim {

struct ServerOptions {
    bool Serial = false;    // serve the RS-485 line on a pseudo-terminal
    std::string SerialLink; // optional symlink to its device, made at start and removed at stop
    bool Radio = false;     // serve the radio modem on a pseudo-terminal
    std::string RadioLink;  // optional symlink, as for the serial line
    bool Tcp = false;       // serve the Wi-Fi module on 127.0.0.1
    int TcpPort = 0;        // 0: a free port, see SimServer::tcpPort
};

class SimServer {
public:
    // A frame received over TCP that stays incomplete this long is dropped. (The serial line takes its
    // frames by silence, see SerialLine.)
    static constexpr int FrameGapMs = 20;

    explicit SimServer(SimChain &chain);
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // False with a reason when a transport cannot be set up; nothing runs then. The Wi-Fi module is the
    // exception while the line or the radio is served: they run without it, and tcpOff() says why.
    bool start(const ServerOptions &options, std::string &error);
    void stop();
    bool running() const { return Thread.joinable(); }

    // The pseudo-terminals' device paths (what the links point to).
    std::string serialPath() const;
    std::string radioPath() const;
    int tcpPort() const { return Port; }
    // Why the Wi-Fi module asked for is off; empty when it runs or was not asked for.
    const std::string &tcpOff() const { return TcpOff; }
    // The baud code the program last set on the serial line (0 = 4800 ... 3 = 38400), -1 for another rate.
    int serialBaudCode() const { return SerialCode.load(); }
    int radioFrequency() const { return RadioHz.load(); }
    // Replies and pieces scheduled but not sent yet, on every transport.
    int pendingOutput() const { return Pending.load(); }

    struct State;

private:
    void run();
    SimChain &Chain;
    std::unique_ptr<State> S;
    std::thread Thread;
    int Port = 0;
    std::string TcpOff;
    std::atomic<int> SerialCode{-1};
    std::atomic<int> RadioHz{0};
    std::atomic<int> Pending{0};
};

} // namespace hvn::sim
