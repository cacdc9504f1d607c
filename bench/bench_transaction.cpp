// One function-3 transaction of ten registers against the simulated inverter, on a pseudo-terminal and over
// loopback TCP, with the transaction's waits dropped: what is left is framing, the transport and the reply
// check.
#include "link/modbus.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void ReadTenHoldingRegisters(benchmark::State &state) {
    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(1, 3);
    for (std::uint16_t reg = 1; reg <= 10; ++reg)
        device.Holding[reg] = static_cast<std::uint16_t>(0x100 + reg);
    chain.addDevice(device);

    hvn::sim::SimServer server(chain);
    hvn::sim::ServerOptions options;
    options.Serial = true;
    std::string error;
    if (!server.start(options, error)) {
        state.SkipWithError(("simulator: " + error).c_str());
        return;
    }

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus m;
    m.WaitScale = 0;
    if (m.OpenSerial(QString::fromStdString(server.serialPath())) != 0) {
        state.SkipWithError("the simulator's port does not open");
        return;
    }
    m.SetBaudCode(3);
    m.CurrentSlaveId = 1;

    for (auto _ : state) {
        if (m.Request(1, 10, 3) != 0 || !m.ReplyOk(3) || m.Word(9) != 0x10A) {
            state.SkipWithError("no usable reply");
            break;
        }
    }
    state.counters["no_reply"] = m.NoReplyCount;
    m.Port.Close();
    server.stop();
}

void ReadTenHoldingRegistersOverTcp(benchmark::State &state) {
    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(1, 3);
    for (std::uint16_t reg = 1; reg <= 10; ++reg)
        device.Holding[reg] = static_cast<std::uint16_t>(0x100 + reg);
    chain.addDevice(device);

    hvn::sim::SimServer server(chain);
    hvn::sim::ServerOptions options;
    options.Tcp = true;
    std::string error;
    if (!server.start(options, error)) {
        state.SkipWithError(("simulator: " + error).c_str());
        return;
    }

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus m;
    m.WaitScale = 0;
    m.Client.Startup();
    m.TransportMode = hvn::TransportTcp;
    m.TcpHost = QStringLiteral("127.0.0.1");
    m.TcpPort = QString::number(server.tcpPort());
    m.CurrentSlaveId = hvn::sim::SimChain::ModuleSlaveId;
    m.NoConnectionCount = -1;

    for (auto _ : state) {
        if (m.Request(1, 10, 3) != 0 || !m.ReplyOk(3) || m.Word(9) != 0x10A) {
            state.SkipWithError("no usable reply");
            break;
        }
    }
    state.counters["no_reply"] = m.NoReplyCount;
    m.Client.CloseAll();
    m.Client.Cleanup();
    server.stop();
}

} // namespace

BENCHMARK(ReadTenHoldingRegisters)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReadTenHoldingRegistersOverTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
