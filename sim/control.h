#pragma once
// Run-time control of a running simulator: text commands, one a line, that switch faults and set values.
//   fault KIND [id=N] [count=N] [value=N] [pause=N] [register=N] [function=N]
//   clear
//   set ID hr|ir|coil REGISTER VALUE
#include "sim/sim_chain.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace hvn::sim {

// Carries out one command; false with the reason in error.
bool runControlCommand(SimChain &chain, const std::string &command, std::string &error);

// Reads commands from a FIFO made at a path (`echo clear > PATH`), on its own thread.
class ControlFifo {
public:
    // Told every command with "ok" or the reason it was refused.
    using Report = std::function<void(const std::string &command, const std::string &outcome)>;

    ControlFifo(SimChain &chain, Report report);
    ~ControlFifo();
    ControlFifo(const ControlFifo &) = delete;
    ControlFifo &operator=(const ControlFifo &) = delete;

    // Makes the FIFO (an existing FIFO at path is taken over) and starts reading it.
    bool start(const std::string &path, std::string &error);
    // Stops reading and removes the FIFO.
    void stop();

private:
    void run();
    SimChain &Chain;
    Report Tell;
    std::string Path;
    int Fd = -1;
    int WakeRead = -1;
    int WakeWrite = -1;
    std::thread Thread;
};

} // namespace hvn::sim
