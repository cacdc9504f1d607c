#pragma once
// The Japanese identity, protection, three-phase and shipment panels built into plain group panels on a
// plain widget, with the "Main" page's model and serial labels beside them, and one simulated Japanese
// device on the line (virtual clock) loaded from the bundled maps.
#include "link/command_codes.h"
#include "link/modbus.h"
#include "pages/family2/family2_layouts.h"
#include "pages/family2/family2_page.h"
#include "pages/family2/japan_layouts.h"
#include "pages/family2/japan_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "sim/chain_file.h"
#include "tests/support/sim_line_fixture.h"
#include "tests/support/user_click.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {

// One device with ID 1 on the bundled single-phase or three-phase map.
inline std::string JapanChain(const char *map) {
    return std::string("[Device]\nId=1\nBaudCode=3\nMap=") + map + "\n";
}

class Family2bTest : public test::SimLineFixture {
public:
    void load(const char *map) {
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(JapanChain(map), HVN_SOURCE_DIR "/resources/sim", devices, error))
            << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        openLine();
        std::vector<PanelLayout> layouts = JapanLayouts();
        layouts.push_back(Family2Layouts()[1]); // the old-layout user settings, with its default button
        for (const PanelLayout &l : layouts) {
            const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
            ASSERT_NE(info, nullptr) << l.Panel.toStdString();
            new GroupPanel(l.Panel, QString::fromUtf8(info->Caption), info->Tag, info->Width, &root);
        }
        for (const char *name : {"Label_ModelName", "Label_KavelSN"}) {
            auto *l = new ValueLabel(&root);
            l->setObjectName(QLatin1String(name));
        }
        PageEnv env = pageEnv();
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        page = std::make_unique<JapanPage>(env);
        oldLayout = std::make_unique<Family2Page>(env);
    }

    int poll(PollSlot slot) { return page->item(slot)(bus, 0, 0); }
    template <class T = QWidget> T *child(const QString &name) const { return root.findChild<T *>(name); }

    // What a user does to a control: a mouse press, a click, Enter after typing, a choice of item k.
    void press(const QString &name) {
        QWidget *w = child(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        test::UserClick(w);
    }
    void click(const QString &name) {
        auto *b = child<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
    }
    void enter(const QString &name, const QString &typed) {
        auto *e = child<QLineEdit>(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        e->setText(typed);
        QTest::keyClick(e, Qt::Key_Return);
    }
    void choose(const QString &name, int k) {
        auto *c = child<QComboBox>(name);
        ASSERT_NE(c, nullptr) << name.toStdString();
        c->setCurrentIndex(k);
        emit c->activated(k);
    }

    std::unique_ptr<JapanPage> page;
    std::unique_ptr<Family2Page> oldLayout;
};

// What a control queued: command, address, value as a 16-bit word.
struct Queued {
    int Command;
    int Address;
    int Value;
    bool operator==(const Queued &o) const {
        return Command == o.Command && Address == o.Address && Value == o.Value;
    }
};

inline Queued QueuedOf(const Modbus &bus) {
    return {bus.PendingCommand.Command, bus.PendingCommand.Address,
            static_cast<std::uint16_t>(bus.PendingCommand.Value)};
}

inline std::ostream &operator<<(std::ostream &o, const Queued &q) {
    return o << "(command " << q.Command << ", " << q.Address << ", 0x" << std::hex << q.Value << std::dec
             << ")";
}

} // namespace hvn
