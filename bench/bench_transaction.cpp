// One function-3 transaction of ten registers against the simulated inverter, on a pseudo-terminal and over
// loopback TCP, with the transaction's waits dropped. Over TCP what is left is framing, the transport and the
// reply check. On the pseudo-terminal the simulator also keeps the line's end-of-frame silence (3.5
// characters) before it takes the request: the row gives that gap and what the transaction takes beyond it.
#include "link/modbus.h"
#include "platform/dialogs.h"
#include "sim/serial_line.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"
#include "sim_start.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Serves one device whose registers 1..10 hold 0x101..0x10A, lets connect() open the transport of m,
// then times the read.
// Returns the median transaction in microseconds.
double ReadTen(benchmark::State &state, bool tcp,
               const std::function<bool(hvn::Modbus &, hvn::sim::SimServer &)> &connect) {
    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(1, 3);
    for (std::uint16_t reg = 1; reg <= 10; ++reg)
        device.Holding[reg] = static_cast<std::uint16_t>(0x100 + reg);
    chain.addDevice(device);

    hvn::sim::SimServer server(chain);
    if (!hvn::bench::startSimulator(state, server, tcp))
        return 0;

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus m;
    m.WaitScale = 0;
    if (!connect(m, server)) {
        state.SkipWithError("the simulator's transport does not open");
        return 0;
    }
    std::vector<double> took;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = m.Request(1, 10, 3);
        took.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (result != 0 || !m.ReplyOk(3) || m.Word(9) != 0x10A) {
            state.SkipWithError("no usable reply");
            break;
        }
    }
    state.counters["no_reply"] = m.NoReplyCount;
    m.Port.Close();
    m.Client.CloseAll();
    server.stop();
    std::sort(took.begin(), took.end());
    const double median = took.empty() ? 0 : took[took.size() / 2];
    state.counters["median_us"] = median;
    return median;
}

void ReadTenRegistersOnPtyWithSimGap(benchmark::State &state) {
    const double median = ReadTen(state, false, [](hvn::Modbus &m, hvn::sim::SimServer &server) {
        if (m.OpenSerial(QString::fromStdString(server.serialPath())) != 0)
            return false;
        m.SetBaudCode(3);
        m.CurrentSlaveId = 1;
        return true;
    });
    hvn::sim::SimChain chain;
    hvn::sim::SerialLine line(chain);
    line.setSpeed(hvn::sim::bitsPerSecond(3), 3);
    state.counters["sim_gap_us"] = line.gapMs() * 1000;
    state.counters["beyond_gap_us"] = median - line.gapMs() * 1000;
}

void ReadTenRegistersOverTcp(benchmark::State &state) {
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

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One register over loopback TCP, waits dropped: what real time exceeds this thread's CPU time is the
// time spent waiting for the socket, the simulator's answer included.
void TcpWaitBeyondCpu(benchmark::State &state) {
    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(1, 3);
    device.Holding[1] = 0x101;
    chain.addDevice(device);
    hvn::sim::SimServer server(chain);
    if (!hvn::bench::startSimulator(state, server, true))
        return;
    hvn::Modbus m;
    m.WaitScale = 0;
    m.TransportMode = hvn::TransportTcp;
    m.TcpHost = QStringLiteral("127.0.0.1");
    m.TcpPort = QString::number(server.tcpPort());
    m.CurrentSlaveId = hvn::sim::SimChain::ModuleSlaveId;
    m.Request(1, 1, 3); // connects
    const auto realStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        if (m.Request(1, 1, 3) != 0 || !m.ReplyOk(3)) {
            state.SkipWithError("no usable reply");
            break;
        }
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    const double n = static_cast<double>(state.iterations());
    state.counters["real_us"] = real / n * 1e6;
    state.counters["cpu_us"] = cpu / n * 1e6;
    state.counters["wait_us"] = (real - cpu) / n * 1e6;
    m.Client.CloseAll();
    server.stop();
}

} // namespace

BENCHMARK(ReadTenRegistersOnPtyWithSimGap)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReadTenRegistersOverTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TcpWaitBeyondCpu)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
