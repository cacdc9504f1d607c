// The window's own costs, each beside its goal: the program started as a process until its window is mapped
// on a virtual X display (median of 10) and its resident memory then; the window built in this process,
// shown and every page opened (resident memory); the CPU share of the window polling the bundled chain (the
// simulator program on a pseudo-terminal) and connected to a line nothing answers on, 60 s each, with the
// first pass after connecting beside the later ones. Every row also gives the 1-minute load average, since
// the times move with the machine's load.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/support/bundled_config.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double StartGoalMs = 250;
constexpr double MemoryGoalMb = 60;
constexpr double SilentCpuGoal = 2;
constexpr double PollingCpuGoal = 3;
constexpr int PollSeconds = 60;

double loadAverage() {
    std::ifstream f("/proc/loadavg");
    double load = -1;
    f >> load;
    return load;
}

// VmRSS of a process in MB (1e6 bytes); pid 0 is this process.
double rssMb(pid_t pid) {
    std::ifstream f(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024 / 1e6;
    return -1;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A folder laid out as the start script lays out the program's: the bundled configuration beside it.
void placeProgramFolder(const QString &dir) {
    hvn::test::placeBundledConfiguration(dir);
    QDir().mkpath(dir + QStringLiteral("/LogicCountry"));
    QFile::copy(hvn::test::bundledResources() + QStringLiteral("/LogicCountry/LogicID.VIZ"),
                dir + QStringLiteral("/LogicCountry/LogicID.VIZ"));
}

// Starts a program with its arguments in folder dir, with extra environment entries; its output goes to
// /dev/null. Returns its pid, or -1.
pid_t spawn(const std::vector<std::string> &args, const std::string &dir,
            const std::vector<std::string> &env = {}, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::chdir(dir.c_str()) != 0)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (const std::string &e : env)
        ::putenv(const_cast<char *>(e.c_str()));
    if (keepFd >= 0)
        ::fcntl(keepFd, F_SETFD, 0);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A virtual X server on a display number it picks itself, for as long as this object lives.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        Pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen",
                     "0", "1920x1080x24"},
                    "/", {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            Name = ":" + number;
    }
    ~VirtualDisplay() { stop(Pid); }
    const std::string &name() const { return Name; }

private:
    pid_t Pid = -1;
    std::string Name;
};

// Milliseconds from starting the program until the X server maps a top-level window of it, or -1.
double startToMapped(xcb_connection_t *x, xcb_window_t root, const std::string &program,
                     const std::string &dir, const std::string &display, pid_t &pid) {
    QTemporaryDir runtime; // the single-instance lock of this run alone
    const auto start = Clock::now();
    pid = spawn(
        {program}, dir,
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime.path().toStdString()});
    const auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(x)) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            const bool mapped =
                (e->response_type & 0x7F) == XCB_MAP_NOTIFY && map->event == root && !map->override_redirect;
            std::free(e);
            if (mapped)
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        pollfd p{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&p, 1, 100);
    }
    return -1;
}

void StartToWindowMapped(benchmark::State &state) {
    VirtualDisplay display;
    xcb_connection_t *x = display.name().empty() ? nullptr : xcb_connect(display.name().c_str(), nullptr);
    if (!x || xcb_connection_has_error(x)) {
        if (x)
            xcb_disconnect(x);
        state.SkipWithError("no virtual X display (Xvfb)");
        return;
    }
    // Told of every window mapped on the root, the program's included.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    QTemporaryDir folder;
    placeProgramFolder(folder.path());
    const std::string program = folder.filePath(QStringLiteral("helvarion")).toStdString();
    QFile::copy(QStringLiteral(HVN_PROGRAM), QString::fromStdString(program));
    std::vector<double> took, rss;
    for (auto _ : state) {
        pid_t pid = -1;
        const double ms = startToMapped(x, root, program, folder.path().toStdString(), display.name(), pid);
        if (ms < 0) {
            stop(pid);
            state.SkipWithError("the window was not mapped within 30 s");
            break;
        }
        took.push_back(ms);
        // What the program holds once it has settled after the first paint.
        ::usleep(1000000);
        rss.push_back(rssMb(pid));
        stop(pid);
    }
    xcb_disconnect(x);
    state.counters["start_ms"] = median(took);
    state.counters["start_min_ms"] = took.empty() ? 0 : *std::min_element(took.begin(), took.end());
    state.counters["start_max_ms"] = took.empty() ? 0 : *std::max_element(took.begin(), took.end());
    state.counters["goal_ms"] = StartGoalMs;
    state.counters["rss_started_mb"] = median(rss);
    state.counters["goal_mb"] = MemoryGoalMb;
    state.counters["load1"] = loadAverage();
}

// The window of a program folder, shown in this process (offscreen).
struct ShownWindow {
    ShownWindow() {
        placeProgramFolder(Folder.path());
        Form = std::make_unique<hvn::TForm_Main>(Folder.path());
        Form->show();
        QApplication::processEvents();
    }
    bool chooseMode(const QString &mode) {
        const int index = Form->Combo_SelectMode->findText(mode);
        if (index < 0)
            return false;
        Form->Combo_SelectMode->setCurrentIndex(index);
        emit Form->Combo_SelectMode->activated(index);
        QApplication::processEvents();
        return true;
    }

    QTemporaryDir Folder;
    hvn::ScriptedDialogs Dialogs;
    hvn::ScopedDialogs UseDialogs{Dialogs};
    std::unique_ptr<hvn::TForm_Main> Form;
};

// Runs first, so nothing of another row is held yet.
void WindowMemory(benchmark::State &state) {
    double shown = 0, everyPage = 0;
    for (auto _ : state) {
        ShownWindow w;
        shown = rssMb(0);
        // Every monitor mode's pages, each shown once.
        for (int m = 0; m < w.Form->Combo_SelectMode->count(); ++m) {
            w.chooseMode(w.Form->Combo_SelectMode->itemText(m));
            QTabWidget *tabs = w.Form->PageControl;
            for (int k = 0; k < tabs->count(); ++k) {
                if (!tabs->isTabVisible(k))
                    continue;
                tabs->setCurrentIndex(k);
                QApplication::processEvents();
            }
            tabs->setCurrentIndex(0);
        }
        everyPage = rssMb(0);
    }
    state.counters["rss_shown_mb"] = shown;
    state.counters["rss_every_page_mb"] = everyPage;
    state.counters["goal_mb"] = MemoryGoalMb;
    state.counters["load1"] = loadAverage();
}

// Polls the line at path with the "Standard" mode for PollSeconds, on the Main page.
void pollFor(benchmark::State &state, ShownWindow &w, const QString &path, double goal) {
    if (!w.chooseMode(QStringLiteral("Standard"))) {
        state.SkipWithError("no mode Standard");
        return;
    }
    w.Form->Combo_COM->setEditText(path);
    // The last item of a pass, not on the Main page: it marks where each pass ends.
    std::vector<double> passMs;
    auto passStart = Clock::now();
    w.Form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        const auto now = Clock::now();
        passMs.push_back(std::chrono::duration<double, std::milli>(now - passStart).count());
        passStart = now;
        return 0;
    });
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&] { w.Form->ClosePortClick(); });
    const double cpu0 = processCpuSeconds();
    const auto t0 = Clock::now();
    end.start(PollSeconds * 1000);
    passStart = t0;
    w.Form->OpenPortClick();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = processCpuSeconds() - cpu0;
    state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
    state.counters["goal_percent"] = goal;
    state.counters["passes"] = static_cast<double>(passMs.size());
    if (passMs.size() >= 2) {
        state.counters["first_pass_ms"] = passMs.front();
        state.counters["later_pass_ms"] = median(std::vector<double>(passMs.begin() + 1, passMs.end()));
    }
    state.counters["no_reply"] = w.Form->Bus.NoReplyCount;
    state.counters["load1"] = loadAverage();
}

void CpuPollingBundledChain(benchmark::State &state) {
    for (auto _ : state) {
        ShownWindow w;
        const QString line = w.Folder.filePath(QStringLiteral("ttyHVN0"));
        const pid_t sim = spawn({HVN_SIM_PROGRAM, "--pty", line.toStdString(), "--chain",
                                 (hvn::test::bundledResources() + "/sim/chain.ini").toStdString()},
                                w.Folder.path().toStdString());
        for (int i = 0; i < 100 && !QFile::exists(line); ++i)
            ::usleep(50000);
        if (!QFile::exists(line)) {
            stop(sim);
            state.SkipWithError("the simulator did not start");
            return;
        }
        pollFor(state, w, line, PollingCpuGoal);
        stop(sim);
    }
}

// A pseudo-terminal nothing answers on; what is sent is read and dropped, so the line never fills.
void CpuSilentLine(benchmark::State &state) {
    for (auto _ : state) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        QSocketNotifier drain(master, QSocketNotifier::Read);
        QObject::connect(&drain, &QSocketNotifier::activated, [master] {
            char buffer[256];
            while (::read(master, buffer, sizeof buffer) > 0) {
            }
        });
        ShownWindow w;
        pollFor(state, w, QString::fromLocal8Bit(::ptsname(master)), SilentCpuGoal);
        ::close(master);
    }
}

} // namespace

BENCHMARK(WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StartToWindowMapped)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CpuPollingBundledChain)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(CpuSilentLine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
