// The poll items of a page against the simulated inverter of resources/sim/ on a pseudo-terminal, with the
// transaction's waits dropped and no event loop (nothing is laid out or painted): the "Main" page's items
// (main_page.ini) and the first family's configuration and control pages' items (main_page.ini and
// family1.ini), every panel of the page shown, so every item reads (more requests than the program sends
// for the panels a mode shows). Each iteration also replays the same requests on the link alone, so the
// counters tell how much of it the link takes and how much the poll items (decoding, formatting, labels)
// add. The window's real polling, with waits, layout and painting, is bench_window's CPU share.
#include "link/modbus.h"
#include "pages/family1/config_layouts.h"
#include "pages/family1/config_page.h"
#include "pages/family1/control_layouts.h"
#include "pages/family1/control_page.h"
#include "pages/main/main_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/picture_button.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sim_chain.h"
#include "sim/sim_server.h"

#include <QApplication>
#include <QHBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Not from __FILE__: a compiler cache may make that path relative to the build folder.
std::string mapFolder() {
    return HVN_SOURCE_DIR "/resources/sim";
}

// The items of one pass in the loop's order, AC output read as one block (ShowAcMode 0).
const hvn::PollSlot PassOrder[] = {
    hvn::PollSlot::Version,        hvn::PollSlot::Temper1,       hvn::PollSlot::Temper2,
    hvn::PollSlot::OutputPower,    hvn::PollSlot::GetAC,         hvn::PollSlot::LN_ST,
    hvn::PollSlot::GetDC1to6,      hvn::PollSlot::GetDC7to12,    hvn::PollSlot::StringCurr,
    hvn::PollSlot::StringCurr2,    hvn::PollSlot::GetVbus,       hvn::PollSlot::GetTotalBus,
    hvn::PollSlot::TotalPower,     hvn::PollSlot::TestValue,     hvn::PollSlot::MaxMinFreqRecord,
    hvn::PollSlot::RepoweringMode, hvn::PollSlot::Status,        hvn::PollSlot::Insulation,
    hvn::PollSlot::GroundCurr,     hvn::PollSlot::DcInj,         hvn::PollSlot::StandAlone3P,
    hvn::PollSlot::MaxOutputValue, hvn::PollSlot::MaxInputValue, hvn::PollSlot::InvTime};

struct Request {
    std::uint16_t Address, Count;
    std::uint8_t Function;
};

// The page under test, built on the window root and the page's view of the line.
using MakePage = std::function<std::unique_ptr<hvn::PanelPage>(const hvn::PageEnv &)>;

// order: the items of one pass; empty for every item the page serves.
void PagePass(benchmark::State &state, const std::string &maps, const QStringList &panels,
              const MakePage &makePage, std::vector<hvn::PollSlot> order) {
    hvn::sim::SimChain chain;
    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    if (!hvn::sim::parseChain("[Device]\nId=1\nBaudCode=3\n" + maps, mapFolder(), devices, error)) {
        state.SkipWithError(("register map: " + error).c_str());
        return;
    }
    chain.addDevice(devices.front());
    hvn::sim::SimServer server(chain);
    hvn::sim::ServerOptions options;
    options.Serial = true;
    if (!server.start(options, error)) {
        state.SkipWithError(("simulator: " + error).c_str());
        return;
    }

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    hvn::Modbus bus;
    bus.WaitScale = 0;
    if (bus.OpenSerial(QString::fromStdString(server.serialPath())) != 0) {
        state.SkipWithError("the simulator's port does not open");
        return;
    }
    bus.SetBaudCode(3);
    bus.CurrentSlaveId = 1;

    QWidget root;
    auto *top = new QWidget(&root);
    top->setObjectName(QStringLiteral("Group_Top"));
    auto *row = new QHBoxLayout(top);
    row->addWidget(new hvn::PictureButton(QStringLiteral("Image_KavelSun"), QString(), top));
    row->addWidget(new hvn::PictureButton(QStringLiteral("Image_SunKavel"), QString(), top));
    for (const QString &name : panels) {
        const hvn::PanelInfo *info = hvn::FindPanelInfo(name.toLatin1().constData());
        new hvn::GroupPanel(name, name, info ? info->Tag : 200, info ? info->Width : 250, &root);
    }
    hvn::DeviceState device;
    hvn::WordCache cache;
    hvn::PageEnv env;
    env.Root = &root;
    env.Bus = &bus;
    env.Device = &device;
    env.Cache = &cache;
    const std::unique_ptr<hvn::PanelPage> page = makePage(env);
    if (order.empty())
        order = page->servedSlots();

    auto pass = [&] {
        for (const hvn::PollSlot slot : order)
            if (page->item(slot)(bus, 0, 0) != 0)
                return false;
        return true;
    };
    // The requests of one pass, as the simulator received them.
    chain.log().clear();
    if (!pass()) {
        state.SkipWithError("a request failed at the transport");
        return;
    }
    std::vector<Request> requests;
    for (const hvn::sim::LogEntry &e : chain.log().entries())
        if (e.Chan == hvn::sim::Channel::Serial && e.Dir == hvn::sim::Direction::Rx && e.Bytes.size() == 8)
            requests.push_back({static_cast<std::uint16_t>(((e.Bytes[2] << 8) | e.Bytes[3]) + 1),
                                static_cast<std::uint16_t>((e.Bytes[4] << 8) | e.Bytes[5]), e.Bytes[1]});

    double passUs = 0, linkUs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!pass()) {
            state.SkipWithError("a request failed at the transport");
            break;
        }
        const auto t1 = Clock::now();
        state.PauseTiming();
        for (const Request &r : requests)
            bus.Request(r.Address, r.Count, r.Function);
        const auto t2 = Clock::now();
        state.ResumeTiming();
        passUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
        linkUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(requests.size());
    state.counters["pass_us"] = passUs / n;
    state.counters["link_us"] = linkUs / n;
    state.counters["items_share"] = passUs > 0 ? (passUs - linkUs) / passUs : 0;
    state.counters["no_reply"] = bus.NoReplyCount;
    bus.Port.Close();
    server.stop();
}

void MainItemsNoWaitsNoPaint(benchmark::State &state) {
    PagePass(
        state, "Map=main_page.ini\n", hvn::MainPagePanelNames(),
        [](const hvn::PageEnv &env) { return std::make_unique<hvn::MainPage>(env); },
        std::vector<hvn::PollSlot>(std::begin(PassOrder), std::end(PassOrder)));
}

// Every item of the configuration page, the write lock off.
void ConfigItemsNoWaitsNoPaint(benchmark::State &state) {
    QStringList panels;
    for (const hvn::PanelLayout &l : hvn::ConfigPageLayouts())
        panels << l.Panel;
    PagePass(
        state, "Map=main_page.ini\nMap=family1.ini\n", panels,
        [](const hvn::PageEnv &env) { return std::make_unique<hvn::ConfigPage>(env, [] { return false; }); },
        {});
}

// Every item of the control page.
void ControlItemsNoWaitsNoPaint(benchmark::State &state) {
    QStringList panels;
    for (const hvn::PanelLayout &l : hvn::ControlPageLayouts())
        panels << l.Panel;
    PagePass(state, "Map=main_page.ini\nMap=family1.ini\n", panels,
             [](const hvn::PageEnv &env) { return std::make_unique<hvn::ControlPage>(env); }, {});
}

} // namespace

BENCHMARK(MainItemsNoWaitsNoPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConfigItemsNoWaitsNoPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ControlItemsNoWaitsNoPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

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
