#pragma once
// The second family's service panels built into plain group panels on a plain widget, two simulated
// inverters with different energy histories on the line (IDs 1 and 2, resources/sim/family2_service.ini,
// virtual clock), and the requests as they left the port.
#include "link/command_codes.h"
#include "link/modbus.h"
#include "pages/family2/service_energy_clone.h"
#include "pages/family2/service_layouts.h"
#include "pages/family2/service_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "sim/chain_file.h"
#include "sim/sequence_registers.h"
#include "sim/service_registers.h"
#include "tests/support/sim_line_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

namespace hvn {

inline const char *ServiceChain = "[Device1]\nId=1\nBaudCode=3\nSerial=HJ55K1P241200004\nMap=main_page.ini\n"
                                  "Map=family2_service.ini\nEnergyHistory=4\n"
                                  "[Device2]\nId=2\nBaudCode=3\nSerial=HJ10K3P241200005\nMap=main_page.ini\n"
                                  "Map=family2_service.ini\nEnergyHistory=5\n";

// The service chain's devices, with the registers the service sequences use, into chain.
inline void LoadServiceChain(sim::SimChain &chain) {
    std::vector<sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(sim::parseChain(ServiceChain, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
    for (sim::SimDevice &d : devices) {
        sim::addSequenceRegisters(d);
        chain.addDevice(d);
    }
}

// One Modbus request as it left the port; Address counts from 1.
struct SentRequest {
    int Slave = 0;
    int Function = 0;
    int Address = 0;
    int Value = 0; // the count of a read, the word of a write
};

// A link host that can act when a line reaches the communication log.
class LineWatchingHost : public test::RecordingLinkHost {
public:
    void appendLogLine(const QString &line) override {
        RecordingLinkHost::appendLogLine(line);
        if (OnLine)
            OnLine(line);
    }
    std::function<void(const QString &)> OnLine;
};

class ServiceTest : public test::SimLineFixture {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadServiceChain(chain));
        openLine();
        bus.setHost(&watch);
        watch.FrameLogShown = false;
        for (const PanelLayout &l : ServiceLayouts()) {
            const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
            new GroupPanel(l.Panel, l.Panel, info ? info->Tag : 200, info ? info->Width : 250, &root);
        }
        new GroupPanel(QStringLiteral("Group_Debug"), QStringLiteral("Communication Log"), 200, 600, &root);
        PageEnv env = pageEnv();
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        page = std::make_unique<ServicePage>(env);
    }

    int poll(PollSlot slot) { return page->item(slot)(bus, 0, 0); }
    template <class W = QWidget> W *control(const QString &name) const { return root.findChild<W *>(name); }

    // Requests sent since the last call.
    std::vector<SentRequest> sent() {
        std::vector<SentRequest> out;
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = Seen; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() < 8)
                continue;
            out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]});
        }
        Seen = writes.size();
        return out;
    }

    // Enter in an edit, as the keyboard gives it.
    void enter(const QString &edit, const QString &typed) {
        auto *e = control<QLineEdit>(edit);
        ASSERT_NE(e, nullptr) << edit.toStdString();
        e->setText(typed);
        emit e->returnPressed();
    }
    void choose(const QString &combo, int index) {
        auto *c = control<QComboBox>(combo);
        ASSERT_NE(c, nullptr) << combo.toStdString();
        c->setCurrentIndex(index);
        emit c->activated(index);
    }

    LineWatchingHost watch;
    std::size_t Seen = 0;
    std::unique_ptr<ServicePage> page;
};

} // namespace hvn
