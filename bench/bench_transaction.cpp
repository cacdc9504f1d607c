// One function-3 transaction of ten registers against the simulated inverter, on a pseudo-terminal and over
// loopback TCP, with the transaction's waits dropped: what is left is framing, the transport and the reply
// check.
#include "link/modbus.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

// Serves one device whose registers 1..10 hold 0x101..0x10A, lets connect() open the transport of m,
// then times the read.
void ReadTen(benchmark::State &state, bool tcp,
             const std::function<bool(hvn::Modbus &, hvn::sim::SimServer &)> &connect) {
    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(1, 3);
    for (std::uint16_t reg = 1; reg <= 10; ++reg)
        device.Holding[reg] = static_cast<std::uint16_t>(0x100 + reg);
    chain.addDevice(device);

    hvn::sim::SimServer server(chain);
    hvn::sim::ServerOptions options;
    options.Serial = !tcp;
    options.Tcp = tcp;
    std::string error;
    if (!server.start(options, error)) {
        state.SkipWithError(("simulator: " + error).c_str());
        return;
    }

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus m;
    m.WaitScale = 0;
    if (!connect(m, server)) {
        state.SkipWithError("the simulator's transport does not open");
        return;
    }
    for (auto _ : state) {
        if (m.Request(1, 10, 3) != 0 || !m.ReplyOk(3) || m.Word(9) != 0x10A) {
            state.SkipWithError("no usable reply");
            break;
        }
    }
    state.counters["no_reply"] = m.NoReplyCount;
    m.Port.Close();
    m.Client.CloseAll();
    server.stop();
}

void ReadTenHoldingRegisters(benchmark::State &state) {
    ReadTen(state, false, [](hvn::Modbus &m, hvn::sim::SimServer &server) {
        if (m.OpenSerial(QString::fromStdString(server.serialPath())) != 0)
            return false;
        m.SetBaudCode(3);
        m.CurrentSlaveId = 1;
        return true;
    });
}

void ReadTenHoldingRegistersOverTcp(benchmark::State &state) {
    ReadTen(state, true, [](hvn::Modbus &m, hvn::sim::SimServer &server) {
        m.Client.Startup();
        m.TransportMode = hvn::TransportTcp;
        m.TcpHost = QStringLiteral("127.0.0.1");
        m.TcpPort = QString::number(server.tcpPort());
        m.CurrentSlaveId = hvn::sim::SimChain::ModuleSlaveId;
        m.NoConnectionCount = -1;
        return true;
    });
}

} // namespace

BENCHMARK(ReadTenHoldingRegisters)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReadTenHoldingRegistersOverTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
