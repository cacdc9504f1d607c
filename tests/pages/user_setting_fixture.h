/*
 * Builds a one-device simulated line and a Family2Page over group panels on a plain root widget,
 * so tests can drive the page's controls and poll items without the main window. SetUp seeds the
 * device's registers, opens the line, adds a GroupPanel for each Family2Layouts entry using its
 * catalog caption, tag and width, adds the protocol label, and then builds the page from the
 * fixture's page environment. A test chooses an item or types an entry, which leaves a write in
 * bus.PendingCommand. runQueued sends that write, writes() reports the frames sent since its last
 * call, and poll() runs one of the page's poll items.
 */
#pragma once
// The second-family user-setting and trip-input panels built into plain group panels on a plain widget,
// one simulated Japanese single-phase device on the line (virtual clock).
#include "link/command_codes.h"
#include "link/modbus.h"
#include "pages/family2/family2_layouts.h"
#include "pages/family2/family2_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/command_registers.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/sim_serial_link.h"

#include "tests/support/sim_line_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <initializer_list>

namespace hvn {

class Family2aTest : public test::SimLineFixture {
public:
    void SetUp() override {
        sim::SimDevice d(1, 3);
        // The user-setting block starts at zero, which is why Label_JapAPP reads "0 %" before
        // anything is written.
        for (int reg = 25344; reg <= 25369; ++reg)
            d.Holding[static_cast<std::uint16_t>(reg)] = 0;
        for (int reg : {44040, 48147, 48235, 48236, 52673, 52674, 52676, 52677})
            d.Holding[static_cast<std::uint16_t>(reg)] = 0;
        d.Holding[52672] = 0;
        d.Holding[52675] = 0;
        d.BitCommands = {52672, 52675};
        sim::addLockCommandRegister(d);
        chain.addDevice(d);
        openLine();
        for (const PanelLayout &l : Family2Layouts()) {
            const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
            ASSERT_NE(info, nullptr) << l.Panel.toStdString();
            // root is the parent of each panel and owns it. If a layout names a panel missing from
            // the catalog, the ASSERT ends SetUp.
            new GroupPanel(l.Panel, QString::fromUtf8(info->Caption), info->Tag, info->Width, &root);
        }
        protocol = new QLabel(QStringLiteral("???"), &root);
        protocol->setObjectName(QStringLiteral("Label_InvProtocol"));
        SetValueColour(protocol, ValueColour::Green);
        PageEnv env = pageEnv();
        // With broadcast off and write access always granted, controls queue their writes rather
        // than refusing them.
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        // The page is created last, once every panel named by the layouts and the protocol label
        // exist under root.
        page = std::make_unique<Family2Page>(env);
    }

    // Runs the page's item for slot against the fixture's bus with 0 and arg, and returns that
    // item's result.
    int poll(PollSlot slot, std::int32_t arg = 0) { return page->item(slot)(bus, 0, arg); }
    QComboBox *combo(const QString &name) const { return root.findChild<QComboBox *>(name); }
    QLineEdit *edit(const QString &name) const { return root.findChild<QLineEdit *>(name); }

    // A user's choice of item k.
    void choose(const QString &comboName, int k) {
        QComboBox *c = combo(comboName);
        ASSERT_NE(c, nullptr) << comboName.toStdString();
        c->setCurrentIndex(k);
        emit c->activated(k);
    }
    void enter(const QString &editName, const QString &typed) {
        QLineEdit *e = edit(editName);
        ASSERT_NE(e, nullptr) << editName.toStdString();
        e->setText(typed);
        emit e->returnPressed();
    }
    // Sends the queued write as the runner does for a register write, and empties the slot.
    void runQueued() {
        // Requires a queued register write. Otherwise the helper stops with a fatal failure and
        // nothing is sent.
        ASSERT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteRegister);
        bus.Request(static_cast<std::uint16_t>(bus.PendingCommand.Address),
                    static_cast<std::uint16_t>(bus.PendingCommand.Value), 6);
        bus.PendingCommand.clear();
    }
    // Writes (function 6) sent on the line since the last call, as (register from 1, value).
    std::vector<std::pair<int, int>> writes() {
        std::vector<std::pair<int, int>> out;
        const auto &sent = link.Serial->Writes;
        // Starting at Seen means each frame is reported once. Unlike the window test, any frame of
        // 6 or more bytes whose function byte is 6 counts.
        for (std::size_t i = Seen; i < sent.size(); ++i) {
            const auto f = reinterpret_cast<const std::uint8_t *>(sent[i].bytes.constData());
            if (sent[i].bytes.size() >= 6 && f[1] == 6)
                out.emplace_back(((f[2] << 8) | f[3]) + 1, (f[4] << 8) | f[5]);
        }
        Seen = sent.size();
        return out;
    }

    QLabel *protocol = nullptr;
    // The number of link writes already reported by writes().
    std::size_t Seen = 0;
    std::unique_ptr<Family2Page> page;
};

} // namespace hvn
