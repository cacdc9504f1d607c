// The control page installed on the window, through the command runner: bit commands, the dry-contact
// bits shared with rapid shutdown (also under "Broadcast"), and the dry-contact test's steps and buttons.
#include "pages/family1/config_page.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace hvn {
namespace {

using Word = std::optional<std::uint16_t>;

// Two simulated devices on a line behind the whole window, with helpers that drive its controls
// and collect the single-register writes that were sent.
class ControlOnWindow : public test::WindowOnLine {
protected:
    void SetUp() override {
        connectToDevices(2);
        // Both devices handle writes to 48158 and 48976 as bit commands: as the next test shows, a
        // write sets or clears its bits and keeps the rest of the word.
        for (int id : {1, 2})
            chain.withDevice(id - 1, [](sim::SimDevice &d) {
                d.BitCommands.insert(48158);
                d.BitCommands.insert(48976);
            });
    }
    // The rapid-shutdown panel read from the selected device, as the loop's pass leaves it.
    void readRapidShutdown() {
        // The panel is unhidden first, because a hidden panel's reader sends nothing.
        form->panel(QStringLiteral("Group_RapidShutdown"))->setHidden(false);
        auto *page = form->findChild<ConfigPage *>();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->item(PollSlot::RapidShutdown)(form->Bus, 0, 0), 0);
    }
    void press(const char *name) {
        QWidget *w = form->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        test::UserClick(w);
    }
    void choose(const char *combo, const char *item) {
        auto *c = form->findChild<QComboBox *>(QLatin1String(combo));
        ASSERT_NE(c, nullptr) << combo;
        const int i = c->findText(QLatin1String(item));
        ASSERT_GE(i, 0) << item;
        c->setCurrentIndex(i);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // here by hand to run the page's handler.
        emit c->activated(i);
    }
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QLatin1String(name)); }
    void broadcast() {
        // With broadcast checked, the runner writes to every device on the line, as the
        // shared-bits test checks on both.
        form->Radio_CmdBroadcast->setChecked(true);
        form->Radio_SendSingle->setChecked(false);
    }
    // Writes (function 6) sent since the last call, as (register, word).
    std::vector<std::pair<int, int>> writes() {
        std::vector<std::pair<int, int>> out;
        const auto &all = link.Serial->Writes;
        // Only 8-byte frames with function 6 count (address, function, register, word, CRC); the
        // register field is one below the page's register numbers, hence the +1.
        for (std::size_t i = Seen; i < all.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(all[i].bytes.constData());
            if (all[i].bytes.size() == 8 && b[1] == 6)
                out.push_back({((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]});
        }
        Seen = all.size();
        return out;
    }
    // Index of the first port write that writes() has not yet reported.
    std::size_t Seen = 0;
};

TEST_F(ControlOnWindow, BitCommandsSetAndClearOnlyTheirBits) {
    chain.setHolding(1, 48158, 0x0002);
    chain.setHolding(1, 48976, 0x0000);
    press("Radio_NightModeON");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    // NightModeON takes 48158 from 0x0002 to 0x0042, and NightModeOFF takes it back to 0x0002.
    EXPECT_EQ(chain.holding(1, 48158), Word(0x0042));
    press("Radio_DarkCurrentPowerON");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    press("Radio_DarkCurrentEnable");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    // Power on and enable take 48976 from 0 to 0x0003; power off then clears only 0x0002, leaving
    // 0x0001.
    EXPECT_EQ(chain.holding(1, 48976), Word(0x0003));
    press("Radio_NightModeOFF");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    press("Radio_DarkCurrentPowerOFF");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(1, 48158), Word(0x0002));
    EXPECT_EQ(chain.holding(1, 48976), Word(0x0001));
}

TEST_F(ControlOnWindow, DryContactOneAndRapidShutdownKeepEachOthersBitsOnEveryDevice) {
    chain.setHolding(1, 48173, 0x0008);
    chain.setHolding(2, 48173, 0x0005);
    broadcast();
    // Alarm puts 4 in the low three bits and keeps the rest of the word: 0x0008 becomes 0x000C and
    // 0x0005 becomes 0x0004.
    choose("Combo_DryContact1_Mode", "Alarm");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(1, 48173), Word(0x000C));
    EXPECT_EQ(chain.holding(2, 48173), Word(0x0004));
    readRapidShutdown();
    // Rapid shutdown on sets 0x0008 and keeps the low bits, so device 2 goes from 0x0004 to
    // 0x000C; device 1 already has that bit.
    press("Radio_RapidShutdownON");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(1, 48173), Word(0x000C));
    EXPECT_EQ(chain.holding(2, 48173), Word(0x000C));
    // On Grid puts 1 in the low bits and keeps 0x0008, which gives 0x0009 on both devices.
    choose("Combo_DryContact1_Mode", "On Grid");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(1, 48173), Word(0x0009));
    EXPECT_EQ(chain.holding(2, 48173), Word(0x0009));
    EXPECT_TRUE(shown.Messages.isEmpty());
}

class DryContactTest : public ControlOnWindow {
protected:
    void SetUp() override {
        ControlOnWindow::SetUp();
        // 52738 holds 5, the mode that must be saved and later put back; writes() then drops the
        // frames sent during setup.
        chain.setHolding(1, 52738, 5);
        chain.setHolding(1, 52742, 0);
        chain.setHolding(1, 797, 28);
        writes();
    }
    // While the test runs, ON is disabled and OFF enabled; when idle it is the other way round.
    bool running() {
        return !button("Btn_DryContactTest3PON")->isEnabled() &&
               button("Btn_DryContactTest3POFF")->isEnabled();
    }
    bool idle() {
        return button("Btn_DryContactTest3PON")->isEnabled() &&
               !button("Btn_DryContactTest3POFF")->isEnabled();
    }
    using Writes = std::vector<std::pair<int, int>>;
};

TEST_F(DryContactTest, OnSavesTheModeAndOffPutsItBackThenTheCountry) {
    ASSERT_TRUE(idle());
    // The click only queues the command; the writes and the button states change once
    // RunPendingCommand has run it.
    button("Btn_DryContactTest3PON")->click();
    EXPECT_TRUE(idle()) << "nothing changes before the runner has gone through";
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(writes(), (Writes{{52738, 2}, {52742, 1}}));
    EXPECT_TRUE(running());
    button("Btn_DryContactTest3POFF")->click();
    EXPECT_EQ(form->RunPendingCommand(), 0);
    // OFF writes back the saved 5, clears 52742, and then writes 0 to 797.
    EXPECT_EQ(writes(), (Writes{{52738, 5}, {52742, 0}, {797, 0}}));
    EXPECT_TRUE(idle());
    EXPECT_TRUE(shown.Messages.isEmpty());
}

TEST_F(DryContactTest, ALockRefusalOrAFailedBackupReadStartsNothing) {
    form->MonitorOptions.WritePermissionLocked = 1;
    button("Btn_DryContactTest3PON")->click();
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(idle());
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Lock: Permission denied")});

    form->MonitorOptions.WritePermissionLocked = 0;
    shown.Messages.clear();
    // Device 1 answers the read of 52738 with an exception, so the mode cannot be saved and
    // nothing is written.
    chain.addFault({sim::FaultKind::ExceptionReply, 1, 1, 2, 0, 52738, 3});
    button("Btn_DryContactTest3PON")->click();
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(idle());
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Error - Read 52738")});
}

TEST_F(DryContactTest, AnUnechoedStartPutsTheModeBackAndSaysWhichStep) {
    // Device 1 refuses the write to 52742; the runner then writes the saved 5 back to 52738 and
    // names the step that failed.
    chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 52742, 6});
    button("Btn_DryContactTest3PON")->click();
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(writes(), (Writes{{52738, 2}, {52742, 1}, {52738, 5}}));
    EXPECT_EQ(chain.holding(1, 52738), Word(5));
    EXPECT_TRUE(idle());
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Error - Write 52742")});
}

} // namespace
} // namespace hvn
