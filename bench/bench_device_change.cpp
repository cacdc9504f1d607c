// What a device change costs the window with every page built, and what polling costs after one: the window
// of the bundled configuration in this process (offscreen, "Standard" mode) polls the bundled chain served
// by the simulator library on a pseudo-terminal, with the transaction's waits dropped. Each poll row runs
// the loop for a few passes and counts, over the passes after the first, this thread's CPU time and (where
// the machine's counters can be read) its instructions per request the simulator received; the row with a
// change double-clicks device 2 in the tree at the end of the first pass, so every later pass reads it, and
// both count from the end of the second (the first pass after a change fills every label anew). Where the
// machine gives no counters: valgrind --tool=callgrind --collect-atstart=no on one row (--benchmark_filter)
// collects only the measured part; its total over the requests printed is the instructions per request.
// The poll rows count per pass as well. The design-mode row polls that mode's Main page, which stands every
// panel, once every page of every mode has been shown (the window at its largest).
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"
#include "tests/support/bundled_config.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstring>
#include <ctime>
#include <linux/perf_event.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace {

constexpr int Passes = 8;
constexpr int FirstCounted = 2; // passes before the counted ones

double threadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Instructions retired by this thread in user space; -1 where the machine does not count them.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        Fd = static_cast<int>(::syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (Fd >= 0)
            ::close(Fd);
    }
    double read() const {
        long long n = 0;
        if (Fd < 0 || ::read(Fd, &n, sizeof n) != sizeof n)
            return -1;
        return static_cast<double>(n);
    }

private:
    int Fd = -1;
};

// The bundled chain on a pseudo-terminal; the window of the bundled configuration with every page built.
struct WindowOnChain {
    bool start(std::string &error) {
        if (!hvn::test::loadBundledChain(Chain, error))
            return false;
        // Replies at once: the transaction's waits are dropped too.
        Chain.setLine(hvn::sim::LineSettings{});
        hvn::sim::ServerOptions options;
        options.Serial = true;
        if (!Server.start(options, error))
            return false;
        hvn::test::placeBundledConfiguration(Folder.path());
        Form = std::make_unique<hvn::TForm_Main>(Folder.path());
        Form->show();
        QApplication::processEvents();
        if (!chooseMode(QStringLiteral("Standard"))) {
            error = "no mode Standard";
            return false;
        }
        Form->buildDeferredParts();
        Form->Bus.WaitScale = 0;
        Form->Combo_COM->setEditText(QString::fromStdString(Server.serialPath()));
        QApplication::processEvents();
        return true;
    }

    bool chooseMode(const QString &name) {
        const int mode = Form->Combo_SelectMode->findText(name);
        if (mode < 0)
            return false;
        Form->Combo_SelectMode->setCurrentIndex(mode);
        emit Form->Combo_SelectMode->activated(mode);
        return true;
    }

    // Every page of every mode shown once, then design mode's Main page: every panel stands on its page.
    bool showEveryPageThenDesignMain() {
        for (int m = 0; m < Form->Combo_SelectMode->count(); ++m) {
            if (!chooseMode(Form->Combo_SelectMode->itemText(m)))
                return false;
            for (int page = 0; page < Form->PageControl->count(); ++page)
                if (Form->PageControl->isTabVisible(page))
                    Form->PageControl->setCurrentIndex(page);
        }
        if (!chooseMode(QStringLiteral("Moonlarks")))
            return false;
        Form->PageControl->setCurrentIndex(0);
        QApplication::processEvents();
        return true;
    }

    // Device id's node in the tree, double-clicked.
    bool choose(int id) {
        if (!Form->IdTreeRoot)
            return false;
        const QString name = QStringLiteral("ID:%1").arg(id, 3, 10, QLatin1Char('0'));
        for (int k = 0; k < Form->IdTreeRoot->childCount(); ++k)
            if (Form->IdTreeRoot->child(k)->text(0) == name) {
                Form->TreeView->setCurrentItem(Form->IdTreeRoot->child(k));
                Form->TreeViewDblClick();
                return true;
            }
        return false;
    }

    int requests() const {
        int n = 0;
        for (const hvn::sim::LogEntry &e : Chain.log().entries())
            n += e.Chan == hvn::sim::Channel::Serial && e.Dir == hvn::sim::Direction::Rx;
        return n;
    }

    hvn::sim::SimChain Chain;
    hvn::sim::SimServer Server{Chain};
    QTemporaryDir Folder;
    hvn::ScriptedDialogs Dialogs;
    hvn::ScopedDialogs UseDialogs{Dialogs};
    std::unique_ptr<hvn::TForm_Main> Form;
};

// The change itself, outside the loop: every value label of every page is marked and every control a read
// sets takes back its look. Devices 1 and 2 in turn.
void DeviceChangeEveryPageBuilt(benchmark::State &state) {
    WindowOnChain w;
    std::string error;
    if (!w.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const InstructionCounter counter;
    int id = 2;
    double instructions = 0;
    for (auto _ : state) {
        const double i0 = counter.read();
        CALLGRIND_TOGGLE_COLLECT;
        const bool chosen = w.choose(id);
        CALLGRIND_TOGGLE_COLLECT;
        if (!chosen) {
            state.SkipWithError("no device in the tree");
            break;
        }
        instructions += i0 < 0 ? 0 : counter.read() - i0;
        id = id == 2 ? 1 : 2;
    }
    state.counters["instructions"] =
        counter.read() < 0 ? -1 : instructions / static_cast<double>(state.iterations());
    state.counters["labels"] = static_cast<double>(w.Form->findChildren<QLabel *>().size());
}

enum class Before { Nothing, EveryPageShown };

// Passes 2 to Passes, with or without a change at the end of the first.
void poll(benchmark::State &state, bool change, Before before = Before::Nothing) {
    for (auto _ : state) {
        WindowOnChain w;
        std::string error;
        if (!w.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (before == Before::EveryPageShown && !w.showEveryPageThenDesignMain()) {
            state.SkipWithError("a mode of the bundled configuration is missing");
            return;
        }
        const InstructionCounter counter;
        int passes = 0, requests0 = 0;
        double cpu0 = 0, instructions0 = 0;
        const auto endOfPass = [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
            if (stop == 1)
                return 1;
            ++passes;
            if (passes == 1 && change)
                w.choose(2);
            if (passes == FirstCounted) {
                requests0 = w.requests();
                cpu0 = threadCpuUs();
                instructions0 = counter.read();
                CALLGRIND_TOGGLE_COLLECT;
            }
            if (passes >= Passes) {
                CALLGRIND_TOGGLE_COLLECT;
                w.Form->StopFlag = 1;
            }
            return 0;
        };
        w.Form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, endOfPass);
        w.Form->OpenPortClick();
        const double cpu = threadCpuUs() - cpu0;
        const double instructions = counter.read() - instructions0;
        const double requests = w.requests() - requests0;
        state.counters["requests"] = requests;
        state.counters["cpu_us_per_request"] = requests > 0 ? cpu / requests : 0;
        state.counters["instructions_per_request"] =
            instructions0 >= 0 && requests > 0 ? instructions / requests : -1;
        state.counters["cpu_us_per_pass"] = cpu / (Passes - FirstCounted);
        state.counters["instructions_per_pass"] =
            instructions0 >= 0 ? instructions / (Passes - FirstCounted) : -1;
        state.counters["no_reply"] = w.Form->Bus.NoReplyCount;
    }
}

void PollWithoutDeviceChange(benchmark::State &state) {
    poll(state, false);
}

void PollAfterDeviceChange(benchmark::State &state) {
    poll(state, true);
}

void PollDesignMainEveryPageShown(benchmark::State &state) {
    poll(state, false, Before::EveryPageShown);
}

} // namespace

BENCHMARK(DeviceChangeEveryPageBuilt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PollWithoutDeviceChange)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PollAfterDeviceChange)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PollDesignMainEveryPageShown)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
