#pragma once
// Starting the simulator and opening its line, shared by the benchmarks: a step that fails skips the
// benchmark with the reason.
#include "link/modbus.h"
#include "sim/sim_server.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <string>

namespace hvn::bench {

// Serves the server's chain on a pseudo-terminal, or on 127.0.0.1 when tcp.
inline bool startSimulator(benchmark::State &state, sim::SimServer &server, bool tcp = false) {
    sim::ServerOptions options;
    options.Serial = !tcp;
    options.Tcp = tcp;
    std::string error;
    if (server.start(options, error))
        return true;
    state.SkipWithError(("simulator: " + error).c_str());
    return false;
}

// Opens m on the simulator's pseudo-terminal at the given baud code.
inline bool openSimulatorLine(benchmark::State &state, const sim::SimServer &server, Modbus &m,
                              int baudCode) {
    if (m.OpenSerial(QString::fromStdString(server.serialPath())) != 0) {
        state.SkipWithError("the simulator's port does not open");
        return false;
    }
    m.SetBaudCode(baudCode);
    return true;
}

} // namespace hvn::bench
