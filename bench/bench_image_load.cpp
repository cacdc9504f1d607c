// A 1 MiB firmware image in Intel HEX (16-byte records): read, laid out in rows and both CRCs computed,
// against the two independent readers on the same file, timed in the same run: python3-intelhex parsing
// it and srec_cat converting it to binary.
#include "upgrade/upgrade_tool.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int ImageBytes = 1024 * 1024;
constexpr std::uint32_t Start = 0x08000000;
constexpr std::uint32_t Stop = Start + 2 * ImageBytes;

QByteArray record(std::uint8_t type, std::uint16_t offset, const std::uint8_t *data, int n) {
    std::uint8_t head[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(offset >> 8),
                            static_cast<std::uint8_t>(offset), type};
    unsigned sum = 0;
    QByteArray line(":");
    for (std::uint8_t b : head) {
        sum += b;
        line += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    }
    for (int i = 0; i < n; ++i) {
        sum += data[i];
        line += QByteArray::number(data[i], 16).rightJustified(2, '0').toUpper();
    }
    line += QByteArray::number(static_cast<std::uint8_t>(-sum), 16).rightJustified(2, '0').toUpper();
    return line + "\n";
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The image's meta block in the HEX form: 128-byte rows, fill 0xFF.
std::vector<std::uint8_t> metaBlock() {
    std::vector<std::uint8_t> m{0xA5, 0x5A, 0x48, 0x56, 0x4E, 0x4D, 0x3C, 5, 1};
    put32(m, 0x12345);
    m.insert(m.end(), {1, 10, 2, 7, 3, 0x00, 0x4B});
    put32(m, Start);
    put32(m, Stop);
    m.insert(m.end(), {0, 128, 100, 0xFF, 0x34, 0x12, 0x3E, 0x4D, 0x4E, 0x56, 0x48, 0x5A, 0xA5});
    return m;
}

QString writeImage() {
    std::vector<std::uint8_t> data(ImageBytes);
    std::uint32_t seed = 1;
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    std::fill(data.begin() + 300000, data.begin() + 340000, 0xFF);
    QByteArray text;
    for (int at = 0; at < ImageBytes; at += 16) {
        const std::uint32_t address = Start + static_cast<std::uint32_t>(at);
        if ((address & 0xFFFF) == 0) {
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(address >> 24),
                                           static_cast<std::uint8_t>(address >> 16)};
            text += record(4, 0, upper, 2);
        }
        text += record(0, static_cast<std::uint16_t>(address), data.data() + at, 16);
    }
    const std::uint8_t upper[2] = {static_cast<std::uint8_t>(Stop >> 24),
                                   static_cast<std::uint8_t>(Stop >> 16)};
    text += record(4, 0, upper, 2);
    const std::vector<std::uint8_t> meta = metaBlock();
    for (std::size_t at = 0; at < meta.size(); at += 16)
        text += record(0, static_cast<std::uint16_t>(at), meta.data() + at,
                       static_cast<int>(std::min<std::size_t>(16, meta.size() - at)));
    text += ":00000001FF\n";
    const QString path = QDir::tempPath() + QStringLiteral("/hvn_bench_image.hex");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

double seconds(const std::function<void()> &run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best of three: python3-intelhex's parse alone (without the interpreter's start), and srec_cat's whole
// conversion.
double intelHexSeconds(const QString &path) {
    double best = 1e9;
    const std::string command =
        "/usr/bin/python3 -c \"import sys, time\nfrom intelhex import IntelHex\n"
        "t = time.perf_counter()\nIntelHex(sys.argv[1])\nprint(time.perf_counter() - t)\" " +
        path.toStdString();
    for (int i = 0; i < 3; ++i) {
        FILE *p = popen(command.c_str(), "r");
        double s = 0;
        if (!p || std::fscanf(p, "%lf", &s) != 1)
            s = -1;
        if (p)
            pclose(p);
        if (s > 0)
            best = std::min(best, s);
    }
    return best;
}

double srecCatSeconds(const QString &path) {
    double best = 1e9;
    const std::string command =
        "srec_cat " + path.toStdString() + " -intel -o " + path.toStdString() + ".bin -binary";
    for (int i = 0; i < 3; ++i)
        best = std::min(best, seconds([&] {
                            if (std::system(command.c_str()) != 0)
                                std::abort();
                        }));
    return best;
}

void LoadOneMebibyteHex(benchmark::State &state) {
    const QString path = writeImage();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the image");
        return;
    }
    hvn::upgradeTool tool;
    hvn::HexGridModel grid;
    double total = 0;
    for (auto _ : state) {
        total += seconds([&] {
            if (tool.LoadHexFile(path, grid, {}) != 0)
                std::abort();
        });
    }
    if (tool.Meta.Length10 != ImageBytes) {
        state.SkipWithError("the image did not load whole");
        return;
    }
    const double ours = total / static_cast<double>(state.iterations());
    const double intelHex = intelHexSeconds(path);
    const double srecCat = srecCatSeconds(path);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["intelhex_ms"] = intelHex * 1000;
    state.counters["srec_cat_ms"] = srecCat * 1000;
    state.counters["x_intelhex"] = intelHex / ours;
    state.counters["x_srec_cat"] = srecCat / ours;
    state.counters["target_met"] = intelHex >= 5 * ours && srecCat >= ours ? 1 : 0;
}

} // namespace

BENCHMARK(LoadOneMebibyteHex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
