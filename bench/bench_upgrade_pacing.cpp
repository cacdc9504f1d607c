// Block pacing of the per-device upgrade. On the line: 64 blocks of 128 bytes at 38400 baud with Delay
// 100 to the simulated bootloader on a pseudo-terminal; the 63 intervals between the blocks as the
// simulator logged them, against 63 x 141 ms ((128 x 10000 + 120000) / 38400 = 36, + 100, + 5). On the
// host: the same 64 blocks with every wait scaled to 0 into a port that takes everything, the time the
// procedure itself spends per block.
#include "link/modbus.h"
#include "platform/dialogs.h"
#include "sim/bootloader.h"
#include "sim/sim_server.h"
#include "sim_start.h"
#include "upgrade/device_procedure.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

// Times the upgrade procedure's block pacing in two rows: against a simulated bootloader on a
// pseudo-terminal, from the simulator's own log, and into a port that swallows everything, from
// the host clock. fillImage gives both rows the same 64-row image and the same tool settings, and
// must run before an UpgradeProcedure is built on them. Each row reports its results as benchmark
// counters.
constexpr int Blocks = 64;
constexpr int BlockBytes = 128;
constexpr int Id = 1;
constexpr int PaceMs = 141;

void fillImage(hvn::HexImage &image, hvn::upgradeTool &tool) {
    image.Width = BlockBytes;
    for (int r = 0; r < Blocks; ++r) {
        // Rows step by 128 from 0x08000000, so the last row starts at 0x08001F80 and the image
        // ends at 0x08002000, the StopAddress set below.
        image.Addresses.push_back(0x08000000u + static_cast<std::uint32_t>(r * BlockBytes));
        image.Numbered.push_back(1);
        for (int i = 0; i < BlockBytes; ++i)
            image.Bytes.push_back(static_cast<std::uint8_t>(r + i));
    }
    tool.Meta.BlockSize = BlockBytes;
    tool.Meta.BaudRate = 38400;
    tool.Meta.Delay = 100;
    tool.Meta.StopAddress = QStringLiteral("0x08002000");
    // 64 x 128 = 8192 bytes, the whole image, which is also the span up to StopAddress.
    tool.Meta.Length10 = Blocks * BlockBytes;
    // Device 1 is the only entry set, and it is made the target, selected, with its step flag set.
    tool.DeviceIds[Id] = Id;
    tool.Selected[Id] = 1;
    tool.StepOk[Id] = 1;
    tool.TargetId = Id;
}

void PacingOnTheLine(benchmark::State &state) {
    hvn::sim::SimChain chain;
    hvn::sim::SimDevice device(Id, 3);
    device.Boot = hvn::sim::BootSettings{};
    device.Boot->StartInBoot = true;
    chain.addDevice(device);
    const auto loaders = hvn::sim::addBootloaders(chain);
    hvn::sim::SimServer server(chain);
    if (!hvn::bench::startSimulator(state, server))
        return;
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus m;
    if (!hvn::bench::openSimulatorLine(state, server, m, 3))
        return;
    hvn::upgradeTool tool;
    tool.Port = m.Port;
    tool.Link = &m;
    hvn::HexImage image;
    fillImage(image, tool);
    hvn::VectorLineSink log;
    hvn::UpgradeView view;

    double sumMs = 0;
    for (auto _ : state) {
        // Cleared on each pass so only this pass's frames are counted.
        chain.log().clear();
        hvn::UpgradeProcedure p(tool, image, log, view);
        if (p.ProgramImage(hvn::UpgradeProcedure::Mode10) != 0) {
            state.SkipWithError("programming failed");
            break;
        }
        std::vector<std::int64_t> at;
        // Keeps received serial frames with 0x10 at index 5 and no log text; there must be exactly
        // one per block.
        for (const hvn::sim::LogEntry &e : chain.log().entries())
            if (e.Chan == hvn::sim::Channel::Serial && e.Dir == hvn::sim::Direction::Rx &&
                e.Bytes.size() > 5 && e.Bytes[5] == 0x10 && e.Text.empty())
                at.push_back(e.Ms);
        if (at.size() != Blocks) {
            state.SkipWithError("the simulator did not take every block whole");
            break;
        }
        // First to last spans all 63 intervals, so their sum is this difference; it is compared
        // with 63 x 141 = 8883 ms.
        sumMs = static_cast<double>(at.back() - at.front());
    }
    const double expected = (Blocks - 1) * PaceMs;
    state.counters["intervals_sum_ms"] = sumMs;
    state.counters["expected_ms"] = expected;
    // For example, a 9000 ms sum gives 100 x 117 / 8883, about 1.3 %.
    state.counters["deviation_pct"] = 100.0 * (sumMs - expected) / expected;
    // The port is closed before the server that owns the pseudo-terminal stops.
    m.Port.Close();
    server.stop();
}

// Takes every byte, has nothing to read.
class SinkPort : public hvn::SerialBackend {
public:
    bool open(const QString &) override { return Open = true; }
    void close() override { Open = false; }
    bool isOpen() const override { return Open; }
    bool configure(int) override { return true; }
    // Every write succeeds and no read returns bytes, so no wait on the line costs time.
    bool write(const std::uint8_t *, int) override { return true; }
    int bytesWaiting() override { return 0; }
    int read(std::uint8_t *, int) override { return 0; }
    void purgeInput() override {}
    void purgeOutput() override {}

private:
    bool Open = false;
};

void HostTimePerBlock(benchmark::State &state) {
    hvn::Modbus m(std::make_shared<SinkPort>());
    m.OpenSerial(QStringLiteral("sink"));
    m.SetBaudCode(3);
    hvn::upgradeTool tool;
    tool.Port = m.Port;
    tool.Link = &m;
    hvn::HexImage image;
    fillImage(image, tool);
    hvn::VectorLineSink log;
    hvn::UpgradeView view;
    double worstPerBlockMs = 0;
    for (auto _ : state) {
        log.Lines.clear();
        const auto start = std::chrono::steady_clock::now();
        // The 0.0 scales every wait to zero, so only the procedure's own work is timed.
        hvn::UpgradeProcedure p(tool, image, log, view, 0.0);
        if (p.ProgramImage(hvn::UpgradeProcedure::Mode10) != 0) {
            state.SkipWithError("programming failed");
            break;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The worst pass is kept. For example, 6.4 ms for 64 blocks gives 0.1 ms per block.
        worstPerBlockMs = std::max(worstPerBlockMs, ms / Blocks);
    }
    state.counters["worst_ms_per_block"] = worstPerBlockMs;
    // kIsRate divides the total block count by the elapsed time, which gives blocks per second.
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Blocks, benchmark::Counter::kIsRate);
}

} // namespace

// One iteration is enough, since a pass lasts about 9 s on the line. Real time is used because
// that time is spent waiting, not on the CPU.
BENCHMARK(PacingOnTheLine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HostTimePerBlock)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
