// Serial transactions with every wait kept, against the simulated inverter on a pseudo-terminal whose
// replies take their time on the line: the median transaction beside its floor, the 30 ms wait before the
// request plus the request's and the reply's time on the line plus the device's turnaround. A pseudo-
// terminal hands the request over at once and the simulator takes it after 3.5 characters of silence, so
// its own floor (sim_floor_ms) has that gap in place of the request's time on the line.
#include "link/modbus.h"
#include "platform/dialogs.h"
#include "sim/serial_line.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"
#include "sim_start.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int PreSendWaitMs = 30;
constexpr int TurnaroundMs = 5;
constexpr int RequestBytes = 8;

double lineMs(int bytes, int bitsPerSecond) {
    return bytes * 10 * 1000.0 / bitsPerSecond;
}

// As the simulator holds a reply: whole milliseconds, rounded up.
int heldMs(int bytes, int bitsPerSecond) {
    return (bytes * 10 * 1000 + bitsPerSecond - 1) / bitsPerSecond;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// state.range(0): baud code (1 = 9600, 2 = 19200, 3 = 38400); state.range(1): registers read.
void ReadHoldingRegisters(benchmark::State &state) {
    const int baudCode = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const int bps = hvn::sim::bitsPerSecond(baudCode);

    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(1, baudCode);
    for (int reg = 1; reg <= count; ++reg)
        device.Holding[static_cast<std::uint16_t>(reg)] = static_cast<std::uint16_t>(0x100 + reg);
    chain.addDevice(device);
    chain.setLine({true, TurnaroundMs});

    hvn::sim::SimServer server(chain);
    if (!hvn::bench::startSimulator(state, server))
        return;

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus m;
    if (!hvn::bench::openSimulatorLine(state, server, m, baudCode))
        return;
    m.CurrentSlaveId = 1;

    std::vector<double> took;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = m.Request(1, static_cast<std::uint16_t>(count), 3);
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (result != 0 || !m.ReplyOk(3) || m.Word(count - 1) != 0x100 + count) {
            state.SkipWithError("no usable reply");
            break;
        }
    }
    const double floorMs =
        PreSendWaitMs + lineMs(RequestBytes, bps) + lineMs(2 * count + 5, bps) + TurnaroundMs;
    hvn::sim::SerialLine line(chain);
    line.setSpeed(bps, baudCode);
    const double simFloorMs = PreSendWaitMs + line.gapMs() + TurnaroundMs + heldMs(2 * count + 5, bps);
    state.counters["sim_floor_ms"] = simFloorMs;
    state.counters["over_sim_floor_ms"] = median(took) - simFloorMs;
    state.counters["median_ms"] = median(took);
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor_ms"] = median(took) - floorMs;
    state.counters["no_reply"] = m.NoReplyCount;
    m.Port.Close();
    server.stop();
}

} // namespace

BENCHMARK(ReadHoldingRegisters)
    ->ArgNames({"baud_code", "registers"})
    ->ArgsProduct({{1, 2, 3}, {10, 33}})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
