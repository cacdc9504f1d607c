#pragma once
// A scripted serial port answered by an in-process simulated chain on the application clock: every
// frame written goes to the chain, whose reply pieces arrive at their virtual times.
#include "sim/sim_chain.h"
#include "tests/support/scripted_serial.h"

#include <memory>

namespace hvn::test {

class SimSerialLink {
public:
    explicit SimSerialLink(sim::SimChain &chain);

    // The baud code of the speed last set on the port (0 for any other speed).
    int baudCode() const;

    std::shared_ptr<ScriptedSerial> Serial;
    // Replies leave one after another, as a device that handles one request at a time sends them (the
    // simulator program does so): a reply's delay then counts from when the one before it left.
    bool OneAtATime = false;

private:
    qint64 LastLeftMs = 0;
};

} // namespace hvn::test
