#pragma once
// The first-family configuration page built into plain group panels on a plain widget, one simulated
// device on the line (virtual clock), and the window fields the page reads held by the fixture.
#include "link/modbus.h"
#include "pages/family1/config_layouts.h"
#include "pages/family1/config_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/sim_serial_link.h"

#include "tests/support/sim_line_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>
#include <initializer_list>

namespace hvn {

// What the first-family page fixtures share: device 1 on the line, a page's group panels on the root,
// and what the labels show and which request frames went out.
class Family1PageTest : public test::SimLineFixture {
public:
    // Opens the line, builds the panels of the layouts and returns an environment that may write.
    PageEnv openWithPanels(const std::vector<PanelLayout> &layouts) {
        chain.addDevice(sim::SimDevice(1, 3));
        openLine();
        for (const PanelLayout &l : layouts) {
            const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
            new GroupPanel(l.Panel, l.Panel, info ? info->Tag : 200, info ? info->Width : 250, &root);
        }
        PageEnv env = pageEnv();
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        return env;
    }

    // Request frames sent since the last call, as (function, register from 1, count or value).
    struct Frame {
        int Function, Register, Value;
        bool operator==(const Frame &o) const {
            return Function == o.Function && Register == o.Register && Value == o.Value;
        }
    };
    std::vector<Frame> sent() {
        std::vector<Frame> out;
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = Seen; i < writes.size(); ++i) {
            const auto f = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() < 6)
                continue;
            out.push_back({f[1], ((f[2] << 8) | f[3]) + 1, (f[4] << 8) | f[5]});
        }
        Seen = writes.size();
        return out;
    }

    std::size_t Seen = 0;
};

inline std::ostream &operator<<(std::ostream &o, const Family1PageTest::Frame &f) {
    return o << "(fn " << f.Function << ", " << f.Register << ", " << f.Value << ")";
}

class ConfigPageTest : public Family1PageTest {
public:
    void SetUp() override {
        page = std::make_unique<ConfigPage>(openWithPanels(ConfigPageLayouts()), [this] { return locked; });
    }

    int poll(PollSlot slot, std::int32_t arg = 0) { return page->item(slot)(bus, 0, arg); }
    FlagColour flag(const QString &name) const { return GetFlagColour(root.findChild<QLabel *>(name)); }
    std::vector<Frame> writes() {
        std::vector<Frame> w;
        for (const Frame &f : sent())
            if (f.Function == 6 || f.Function == 5)
                w.push_back(f);
        return w;
    }

    bool locked = false;
    std::unique_ptr<ConfigPage> page;
};

} // namespace hvn
