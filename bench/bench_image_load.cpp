// A 1 MiB firmware image in Intel HEX (16-byte records): read, laid out in rows and both CRCs computed,
// against the two independent readers on the same file, all timed alike in the same run: each as a whole
// process (start, read the file, end; median of 5), and in-process where the reader allows it (ours and
// python3-intelhex's parse, median of 10). srec_cat converts to binary only the image's range.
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

// 1 MiB of data, written as 65536 data records of 16 bytes; a load counts as whole only when the
// tool's Meta.Length10 equals this.
constexpr int ImageBytes = 1024 * 1024;
constexpr std::uint32_t Start = 0x08000000;
// The meta block is written at Stop, 1 MiB past the end of the data, so the reader must accept a
// gap between the two ranges.
constexpr std::uint32_t Stop = Start + 2 * ImageBytes;

// One Intel HEX line: ':' then count, offset high and low, type and data, each as two uppercase
// hex digits, then the checksum; e.g. the end record ":00000001FF" has byte sum 1, and its
// checksum is 0xFF.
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
    // Unsigned negation wraps, and the cast keeps the low byte, so the line's bytes plus this one
    // sum to zero modulo 256.
    line += QByteArray::number(static_cast<std::uint8_t>(-sum), 16).rightJustified(2, '0').toUpper();
    return line + "\n";
}

// Little-endian: 0x12345 appends 45 23 01 00.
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

// A linear congruential generator with seed 1 gives the same bytes on every run, taking bits 16 to
// 23 of each state. Returns an empty path when the file cannot be opened or fully written.
QString writeImage() {
    std::vector<std::uint8_t> data(ImageBytes);
    std::uint32_t seed = 1;
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    // Bytes 300000 to 339999 are set to 0xFF, so the data also holds a long run of fill.
    std::fill(data.begin() + 300000, data.begin() + 340000, 0xFF);
    QByteArray text;
    for (int at = 0; at < ImageBytes; at += 16) {
        const std::uint32_t address = Start + static_cast<std::uint32_t>(at);
        // A type-4 record carries the upper 16 address bits each time a 64 KiB boundary is
        // crossed; Start's low half is zero, so the first record gets one, and 1 MiB needs 16 of
        // them.
        if ((address & 0xFFFF) == 0) {
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(address >> 24),
                                           static_cast<std::uint8_t>(address >> 16)};
            text += record(4, 0, upper, 2);
        }
        text += record(0, static_cast<std::uint16_t>(address), data.data() + at, 16);
    }
    // A new type-4 record for Stop; the meta records' offsets then restart at 0.
    const std::uint8_t upper[2] = {static_cast<std::uint8_t>(Stop >> 24),
                                   static_cast<std::uint8_t>(Stop >> 16)};
    text += record(4, 0, upper, 2);
    const std::vector<std::uint8_t> meta = metaBlock();
    // The 41 meta bytes go out as records of 16, 16 and 9 bytes.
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

// Wall time on the steady clock, so clock adjustments cannot skew it.
double seconds(const std::function<void()> &run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// An even count averages the two middle values: {3, 1, 2, 4} gives 2.5. An empty set gives -1, the
// same value the callers return on failure.
double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The median of n runs of a shell command, each a whole process; -1 when one fails.
double processSeconds(const std::string &command, int n) {
    std::vector<double> took;
    for (int i = 0; i < n; ++i) {
        int status = 0;
        took.push_back(seconds([&] { status = std::system(command.c_str()); }));
        // Any nonzero shell status, a missing tool included, turns the whole measurement into -1.
        if (status != 0)
            return -1;
    }
    return median(took);
}

// python3-intelhex's parse alone, timed inside the interpreter: the median of n parses.
double intelHexParseSeconds(const QString &path, int n) {
    // The script prints one elapsed time per parse, timed inside the interpreter, so Python's
    // start-up is left out; the file path comes in as sys.argv[1].
    const std::string command =
        "/usr/bin/python3 -c \"import sys, time\nfrom intelhex import IntelHex\n"
        "for _ in range(" +
        std::to_string(n) +
        "):\n    t = time.perf_counter()\n    IntelHex(sys.argv[1])\n    print(time.perf_counter() - t)\" " +
        path.toStdString();
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::vector<double> took;
    double s = 0;
    while (std::fscanf(p, "%lf", &s) == 1)
        took.push_back(s);
    pclose(p);
    // Fewer numbers than n, for example when the module cannot be imported, make the result -1.
    return static_cast<int>(took.size()) == n ? median(took) : -1;
}

std::string hexNumber(std::uint32_t v) {
    char text[16];
    // Eight uppercase digits with a prefix: Start becomes "0x08000000".
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Set from argv[0] in main before any benchmark runs; the whole-process row starts this program
// again with --load-once.
std::string selfPath;

void LoadOneMebibyteHex(benchmark::State &state) {
    const QString path = writeImage();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the image");
        return;
    }
    hvn::upgradeTool tool;
    hvn::HexGridModel grid;
    std::vector<double> took;
    for (auto _ : state) {
        took.push_back(seconds([&] {
            if (tool.LoadHexFile(path, grid, {}) != 0)
                std::abort();
        }));
    }
    // The check reads the meta block as left by the last load.
    if (tool.Meta.Length10 != ImageBytes) {
        state.SkipWithError("the image did not load whole");
        QFile::remove(path);
        return;
    }
    const std::string file = path.toStdString();
    const std::string binary = file + ".bin";
    const double ours = median(took);
    // As many parses as iterations here, so both medians come from the same count.
    const double intelHex = intelHexParseSeconds(path, static_cast<int>(took.size()));
    const double oursProcess = processSeconds(selfPath + " --load-once " + file, 5);
    const double intelHexProcess = processSeconds(
        "/usr/bin/python3 -c \"import sys\nfrom intelhex import IntelHex\nIntelHex(sys.argv[1])\" " + file,
        5);
    // The crop runs from Start to Stop + 128, so the range covers the data, the gap and 128 bytes
    // at Stop; the offset moves the output to address 0.
    const double srecCatProcess = processSeconds("srec_cat " + file + " -intel -crop " + hexNumber(Start) +
                                                     " " + hexNumber(Stop + 128) + " -offset -" +
                                                     hexNumber(Start) + " -o " + binary + " -binary",
                                                 5);
    QFile::remove(path);
    QFile::remove(QString::fromStdString(binary));
    state.counters["ours_ms"] = ours * 1000;
    state.counters["intelhex_ms"] = intelHex * 1000;
    // A ratio above 1 means our reader is faster; a failed reader's -1 makes the ratio negative.
    state.counters["x_intelhex"] = intelHex / ours;
    state.counters["ours_process_ms"] = oursProcess * 1000;
    state.counters["intelhex_process_ms"] = intelHexProcess * 1000;
    state.counters["srec_cat_process_ms"] = srecCatProcess * 1000;
    state.counters["x_intelhex_process"] = intelHexProcess / oursProcess;
    state.counters["x_srec_cat_process"] = srecCatProcess / oursProcess;
}

} // namespace

BENCHMARK(LoadOneMebibyteHex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// With --load-once FILE the program loads that image once and ends: our reader as a whole process.
int main(int argc, char **argv) {
    // The exit status is 0 only when the load succeeds and the length matches, so processSeconds
    // counts any other outcome as a failure.
    if (argc == 3 && std::string(argv[1]) == "--load-once") {
        hvn::upgradeTool tool;
        hvn::HexGridModel grid;
        return tool.LoadHexFile(QString::fromLocal8Bit(argv[2]), grid, {}) == 0 &&
                       tool.Meta.Length10 == ImageBytes
                   ? 0
                   : 1;
    }
    selfPath = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
