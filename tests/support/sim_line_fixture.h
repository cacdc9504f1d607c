#pragma once
// The in-process simulated line on virtual time with scripted dialogs, and what a page works on: a plain
// widget as the window root, the device state and the word cache, and the root's widgets read by name.
// Fixtures add their devices first, then open the line.
#include "link/modbus.h"
#include "panels/page_env.h"
#include "panels/panel_poll.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/support/page_widgets.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/sim_serial_link.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <initializer_list>

namespace hvn::test {

class SimLineFixture : public ::testing::Test, public PageWidgets {
public:
    SimLineFixture() : PageWidgets(&root) {}

    // The line at 38400 baud with slave 1 selected.
    void openLine() {
        bus.setHost(&host);
        ASSERT_EQ(bus.OpenSerial(QStringLiteral("sim")), 0);
        bus.SetBaudCode(3);
        bus.CurrentSlaveId = 1;
    }
    // The page's view of this fixture: the root, the line, the device state, the cache, status texts.
    PageEnv pageEnv() {
        PageEnv env;
        env.Root = &root;
        env.Bus = &bus;
        env.Device = &device;
        env.Cache = &cache;
        env.StatusText = [this](int panel, const QString &text) { host.setStatusText(panel, text); };
        env.ReadStatusText = env.StatusText;
        return env;
    }
    // Registers of device 1, consecutive from the first.
    void inputs(int first, std::initializer_list<int> words) {
        for (int w : words)
            chain.setInput(1, first++, static_cast<std::uint16_t>(w));
    }
    void holdings(int first, std::initializer_list<int> words) {
        for (int w : words)
            chain.setHolding(1, first++, static_cast<std::uint16_t>(w));
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs dialogsShown;
    ScopedDialogs useDialogs{dialogsShown};
    sim::SimChain chain;
    SimSerialLink link{chain};
    Modbus bus{link.Serial};
    RecordingLinkHost host;
    QWidget root;
    DeviceState device;
    WordCache cache;
};

} // namespace hvn::test
