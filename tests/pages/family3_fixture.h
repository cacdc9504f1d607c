/*
 * Builds the third-family test page on a simulated line with two devices, the storage inverter at
 * slave ID 1 and a meter at 252, both parsed from an inline chain text. SetUp adds the devices,
 * opens the line, then creates one group panel per layout under the root. The page is made last,
 * because it is built over the panels that already exist, with broadcast turned off and write
 * access granted. Tests call poll() to run one item against the bus, and frames() to see the bytes
 * sent since the previous call.
 */
#pragma once
// The third-family panels built into plain group panels on a plain widget, the storage inverter of
// resources/sim/family3.ini at slave ID 1 and a power meter at 252 on the line (virtual clock).
#include "link/modbus.h"
#include "pages/family3/family3_layouts.h"
#include "pages/family3/family3_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/sim_serial_link.h"

#include "tests/support/sim_line_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>
#include <initializer_list>

namespace hvn {

// The inverter's map file is resolved against the resources/sim directory given to parseChain. The
// meter has only the literal holding and input words listed.
inline const char *Family3Chain = "[Device]\nId=1\nBaudCode=3\nMap=family3.ini\n"
                                  "[DeviceMeter]\nId=252\nBaudCode=3\n"
                                  "HR.3072-3078=0x4D54,0x5220,0x3030,0x3132,0x7A00,0,0\n"
                                  "IR.258-259=0x0102,0x1733\n";

class Family3Test : public test::SimLineFixture {
public:
    void SetUp() override {
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(Family3Chain, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        openLine();
        for (const PanelLayout &l : Family3Layouts()) {
            const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
            // A panel missing from the catalog gets tag 200 and width 250.
            new GroupPanel(l.Panel, l.Panel, info ? info->Tag : 200, info ? info->Width : 250, &root);
        }
        PageEnv env = pageEnv();
        // With broadcast off, each request is addressed to a single slave.
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        page = std::make_unique<Family3Page>(env);
    }

    // The item's result is returned as is; the tests treat 0 as success and 1 as a transport
    // failure.
    int poll(PollSlot slot) { return page->item(slot)(bus, 0, 0); }
    void hide(const QString &panel) { widget(panel)->setHidden(true); }

    void inputs(int slave, int first, std::initializer_list<int> words) {
        // Words go to consecutive registers from first, and each int is truncated to 16 bits.
        for (int w : words)
            chain.setInput(slave, first++, static_cast<std::uint16_t>(w));
    }
    void holdings(int slave, int first, std::initializer_list<int> words) {
        for (int w : words)
            chain.setHolding(slave, first++, static_cast<std::uint16_t>(w));
    }
    // Frames sent since the last call, whole.
    std::vector<QByteArray> frames() {
        // Calling this once before an action discards the frames sent earlier, for example during
        // SetUp.
        std::vector<QByteArray> out;
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = Seen; i < writes.size(); ++i)
            out.push_back(writes[i].bytes);
        Seen = writes.size();
        return out;
    }

    // Index in the serial write log of the first frame that frames() has not yet returned.
    std::size_t Seen = 0;
    std::unique_ptr<Family3Page> page;
};

} // namespace hvn
