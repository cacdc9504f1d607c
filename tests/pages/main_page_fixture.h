#pragma once
// The Main page built into plain group panels on a plain widget, one simulated device on the line, and the
// window fields the page reads and writes held by the fixture.
#include "link/modbus.h"
#include "pages/main/main_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/sim_serial_link.h"

#include "tests/support/sim_line_fixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>
#include <initializer_list>

namespace hvn {

class MainPageTest : public test::SimLineFixture {
public:
    void SetUp() override {
        chain.addDevice(sim::SimDevice(1, 3));
        openLine();
        auto *top = new QWidget(&root);
        top->setObjectName(QStringLiteral("Group_Top"));
        auto *row = new QHBoxLayout(top);
        row->addWidget(new PictureButton(QStringLiteral("Image_KavelSun"), QStringLiteral("SunSpec"), top));
        row->addWidget(new PictureButton(QStringLiteral("Image_SunKavel"), QStringLiteral("native"), top));
        for (const QString &name : MainPagePanelNames()) {
            const PanelInfo *info = FindPanelInfo(name.toLatin1().constData());
            new GroupPanel(name, name, info ? info->Tag : 200, info ? info->Width : 250, &root);
        }
        PageEnv env = pageEnv();
        env.BroadcastChosen = [this] { return broadcast; };
        env.WriteAccess = [this] { return access; };
        page = std::make_unique<MainPage>(env);
    }

    int poll(PollSlot slot) { return page->item(slot)(bus, 0, 0); }
    void show(const char *panel, bool shown) { widget(panel)->setHidden(!shown); }

    // The words of a page of the 800 window; the device puts the page echo before them.
    void page800(int number, std::initializer_list<int> words) {
        chain.withDevice(0, [&](sim::SimDevice &d) {
            std::vector<std::uint16_t> &v = d.Selectors[800].Pages[static_cast<std::uint16_t>(number)];
            v.clear();
            for (int w : words)
                v.push_back(static_cast<std::uint16_t>(w));
            return 0;
        });
    }
    void unmapInputs(int first, int count) {
        chain.withDevice(0, [&](sim::SimDevice &d) {
            for (int r = first; r < first + count; ++r)
                d.Input.erase(static_cast<std::uint16_t>(r));
            return 0;
        });
    }

    WindowScaleFactors &scale = device.ScaleFactors;
    std::int32_t &phaseCount = device.PhaseCount;
    std::int32_t &stringCount = device.StringCount;
    std::uint8_t &signedValues = device.SignedValues;
    MonitorOptionValues &options = device.MonitorOptions;
    std::uint8_t &invRemoteOn = device.InvRemoteOn;
    bool broadcast = false;
    bool access = true;
    std::unique_ptr<MainPage> page;
};

// A poll of one item on a prepared device, and the label texts it must leave.
struct Reading {
    const char *Label;
    const char *Text;
};
struct PanelCase {
    const char *What;
    PollSlot Slot;
    std::function<void(MainPageTest &)> Setup;
    std::vector<Reading> Expected;
};

inline void RunPanelCases(MainPageTest &t, const std::vector<PanelCase> &cases) {
    for (const PanelCase &c : cases) {
        c.Setup(t);
        EXPECT_EQ(t.poll(c.Slot), 0) << c.What;
        for (const Reading &r : c.Expected)
            EXPECT_EQ(t.text(r.Label), QString::fromUtf8(r.Text)) << c.What << ": " << r.Label;
    }
}

} // namespace hvn
