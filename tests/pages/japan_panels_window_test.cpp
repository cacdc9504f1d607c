// The Japanese panels inside the real window, polled by the window's loop and sent by its runner against
// two devices of the bundled single-phase or three-phase map: the mask radios' cached words, the islanding
// combo's read-modify-write, "Broadcast", and writes that one pass replaces or the next pass shows.
#include "link/command_codes.h"
#include "sim/chain_file.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTreeWidget>

namespace hvn {
namespace {

// Fixture that builds a two-device chain from generated map text, opens the polled window on it,
// and offers helpers that drive widgets the way a user would, decode the bytes sent on the line
// and read back a simulated device's holding registers.
class JapanWindow : public test::WindowOnLine {
public:
    // Devices 1 and 2 on the map, device 1 selected; the named panels shown.
    void start(const char *map, std::initializer_list<const char *> panels) {
        // Each device becomes one section naming its id, baud code 3 and the map file; parseChain
        // reads the whole text at once.
        std::string text;
        for (int id : {1, 2})
            text += "[Device" + std::to_string(id) + "]\nId=" + std::to_string(id) +
                    "\nBaudCode=3\nMap=" + map + "\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        // The map file is looked up under resources/sim; on a parse failure the assertion ends
        // start() with the parser's error text.
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        QStringList shownPanels;
        for (const char *p : panels)
            shownPanels << QLatin1String(p);
        createPolledWindow(shownPanels);
        // The window's device list and the bus's per-id baud codes are filled to match the chain
        // text: ids 1 and 2, both at code 3.
        form->DeviceList.Count = 2;
        for (int k = 0; k < 2; ++k) {
            form->DeviceList.Ids[static_cast<std::size_t>(k)] = k + 1;
            form->DeviceList.BaudCodes[static_cast<std::size_t>(k)] = 3;
            // BaudCodeById is indexed by the device id itself, so k + 1 here, not k.
            form->Bus.BaudCodeById[static_cast<std::size_t>(k + 1)] = 3;
        }
    }

    template <class T = QWidget> T *child(const char *name) const {
        return form->findChild<T *>(QLatin1String(name));
    }
    void press(const char *name) {
        QWidget *w = child(name);
        ASSERT_NE(w, nullptr) << name;
        test::UserClick(w);
    }
    // A double click on device k's node in the tree, as the technician selects another device.
    void selectInTree(int k) {
        // The tree root is created and filled on first use only; later calls reuse it, so child(k)
        // stays the k-th device (k = 0 is device 1).
        if (!form->IdTreeRoot) {
            form->IdTreeRoot = new QTreeWidgetItem(form->TreeView, QStringList(QStringLiteral("Inverters")));
            form->BuildIdTree();
        }
        form->TreeView->setCurrentItem(form->IdTreeRoot->child(k));
        // The double-click handler is called directly with the chosen node current, which is what
        // a real double click would trigger.
        form->TreeViewDblClick();
    }
    void choose(const char *name, int item) {
        auto *c = child<QComboBox>(name);
        c->setCurrentIndex(item);
        // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction,
        // so the signal is raised by hand to reach the panel's handler.
        emit c->activated(item);
    }

    // (slave, function, register, value) of every write sent (functions 5 and 6).
    struct Write {
        // Register is one-based: the wire address plus one, so the wire address 0x836F (33647) is
        // reported as 33648.
        int Slave, Function, Register, Value;
        bool operator==(const Write &o) const {
            return Slave == o.Slave && Function == o.Function && Register == o.Register && Value == o.Value;
        }
    };
    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const auto &w : link.Serial->Writes) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
            // Only 8-byte frames for function 5 or 6 are kept: slave, function, address high and
            // low, value high and low, then two check bytes.
            if (w.bytes.size() == 8 && (b[1] == 5 || b[1] == 6))
                out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]});
        }
        return out;
    }
    // Reads the register from simulated device id - 1 under the chain's own access, so the value
    // is what the device now holds.
    std::uint16_t holding(int id, int reg) {
        std::uint16_t v = 0;
        chain.withDevice(static_cast<std::size_t>(id - 1),
                         [&](sim::SimDevice &d) { v = d.Holding[static_cast<std::uint16_t>(reg)]; });
        return v;
    }
};

// Lets gtest print a Write in failure messages, with the value in hex to match the expected
// tables.
std::ostream &operator<<(std::ostream &o, const JapanWindow::Write &w) {
    return o << "(id " << w.Slave << ", fn " << w.Function << ", " << w.Register << ", 0x" << std::hex
             << w.Value << std::dec << ")";
}

using Writes = std::vector<JapanWindow::Write>;

TEST_F(JapanWindow, MaskClicksInConsecutivePassesBothReachTheDevice) {
    start("family2a.ini", {"Group_JapanProtectSet"});
    // The second click comes at the start of the next pass, before the mask item reads again.
    form->RegisterPollItem(PollSlot::Version, [this](Modbus &, std::uint8_t, std::int32_t) {
        if (passes == 1)
            press("Radio_JapanL1L2UVRON");
        return 0;
    });
    betweenPasses = [this](int pass) {
        if (pass == 1)
            press("Radio_JapanL1L2OVRON");
    };
    runPasses(2);
    // The second word keeps all of the first (0x0213) and adds bit 0x0020, so the second press
    // started from the word the first write left.
    EXPECT_EQ(writes(), (Writes{{1, 6, 33648, 0x0213}, {1, 6, 33648, 0x0233}}));
    EXPECT_EQ(holding(1, 33648), 0x0233);
}

TEST_F(JapanWindow, TheCachedMaskWordIsTheWordWrittenOnlyWhenTheDeviceEchoedIt) {
    start("family2a.ini", {"Group_JapanProtectSet"});
    const struct {
        bool Refused;
        std::optional<std::uint16_t> Cached;
    } cases[] = {{false, 0x0213}, {true, std::nullopt}};
    for (const auto &c : cases) {
        // Each case restores the device word and clears faults first, so the refused case does not
        // inherit the accepted case's result.
        chain.setHolding(1, 33648, 0x0203);
        chain.clearFaults();
        if (c.Refused)
            chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, 33648, 6});
        betweenPasses = [this](int pass) {
            if (pass == 1)
                press("Radio_JapanL1L2OVRON");
        };
        runPasses(1);
        // Accepted: the cache holds the written word 0x0213; refused: no word is cached for device
        // 1.
        EXPECT_EQ(form->SharedWords.find(33648, 1), c.Cached) << c.Refused;
        form->Bus.PendingCommand.clear();
        press("Radio_JapanL1L2UVRON");
        // A later press posts a command only when a cached word exists to build on.
        EXPECT_EQ(form->Bus.PendingCommand.Command != 0, c.Cached.has_value()) << c.Refused;
        form->Bus.PendingCommand.clear();
    }
}

// With Broadcast chosen, both kinds of mask radio send nothing, coil buttons reach devices 1 and
// 2, and the energy reset's two coils go to device 1 only.
TEST_F(JapanWindow, UnderBroadcastMaskWritesAreDroppedAndTheThermalCoilReachesEveryDevice) {
    start("family2a.ini", {"Group_JapanProtectSet", "Group_JapanSet"});
    form->Radio_CmdBroadcast->setChecked(true);
    const struct {
        const char *What;
        std::function<void()> Act;
        Writes Sent;
    } cases[] = {
        {"a mask radio", [this] { press("Radio_JapanL1L2OVRON"); }, {}},
        {"a whole-value radio", [this] { press("Radio_JapanRCMUOff"); }, {}},
        {"the thermal coil",
         [this] { press("Radio_JapanThermalProtectOn"); },
         {{1, 5, 24617, 0xFF00}, {2, 5, 24617, 0xFF00}}},
        {"the event reset",
         [this] { child<QAbstractButton>("Btn_EventReset")->click(); },
         {{1, 5, 24624, 0xFF00}, {2, 5, 24624, 0xFF00}}},
        {"the energy reset",
         [this] { child<QAbstractButton>("Btn_EnergyReset")->click(); },
         {{1, 5, 24628, 0xFF00}, {1, 5, 24629, 0xFF00}}},
    };
    for (const auto &c : cases) {
        link.Serial->Writes.clear();
        // The lambda holds c by reference; that is valid because betweenPasses is replaced before
        // the next case starts.
        betweenPasses = [&](int pass) {
            if (pass == 1)
                c.Act();
        };
        // Two passes, so a read follows the pass in which the action ran.
        runPasses(2);
        EXPECT_EQ(writes(), c.Sent) << c.What;
    }
    // The dropped mask press leaves the pair showing what the device reported, OFF.
    EXPECT_TRUE(child<QAbstractButton>("Radio_JapanL1L2OVROFF")->isChecked())
        << "the next read shows the device";
}

TEST_F(JapanWindow, AMaskPressIsWrittenOnlyToTheDeviceSelectedAtThePress) {
    start("family2a.ini", {"Group_JapanProtectSet"});
    // The message expected when a press was queued for device 1 but device 2 was chosen before it
    // was sent.
    const QString otherSelected = QStringLiteral("Write for ID 1 not sent: ID 2 is selected");
    const struct {
        const char *What;
        std::function<void()> BetweenPasses; // at the end of pass 1, device 1's word read
        Writes Sent;
        QStringList Messages;
    } cases[] = {
        {"press, then another device chosen in the same pass",
         [this] {
             press("Radio_JapanL1L2OVRON");
             selectInTree(1);
         },
         {},
         {otherSelected}},
        {"another device chosen, then a press while the choice waits",
         [this] {
             selectInTree(1);
             press("Radio_JapanL1L2OVRON");
         },
         {},
         {}},
        {"a press alone", [this] { press("Radio_JapanL1L2OVRON"); }, {{1, 6, 33648, 0x0213}}, {}},
        {"two presses before the runner: the later one wins",
         [this] {
             press("Radio_JapanL1L2UVRON");
             press("Radio_JapanL1L2OVRON");
         },
         {{1, 6, 33648, 0x0213}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Each case first returns the selection to device 1 and resets both devices, the cache,
        // the sent bytes and the messages.
        selectInTree(0); // device 1, as the case before may have left another one chosen
        chain.setHolding(1, 33648, 0x0203);
        // Device 2 holds a different word, 0x100D, so a mask write that went to it would show in
        // the check at the end of the case.
        chain.setHolding(2, 33648, 0x100D);
        form->SharedWords.clear();
        link.Serial->Writes.clear();
        shown.Messages.clear();
        betweenPasses = [&](int pass) {
            if (pass == 1)
                c.BetweenPasses();
        };
        runPasses(2);
        // Only writes to register 33648 are compared, since the mask register is what these cases
        // are about.
        Writes masks;
        for (const Write &w : writes())
            if (w.Register == 33648)
                masks.push_back(w);
        EXPECT_EQ(masks, c.Sent);
        EXPECT_EQ(shown.Messages, c.Messages);
        EXPECT_EQ(holding(2, 33648), 0x100D);
    }
}

// A press that posts nothing shows its own pair again as it was, whatever the other pairs beside it show:
// once device 2 is chosen, as not read (device 1's bits are not device 2's).
TEST_F(JapanWindow, ARefusedMaskPressShowsItsPairAsItWas) {
    start("family2a.ini", {"Group_JapanProtectSet"});
    chain.setHolding(1, 33648, 0x0203); // L1L2OVR off; the bits of the pairs above it on
    // A local that stays empty unless the pass-1 callback ran; comparing against a filled optional
    // proves that it did.
    std::optional<std::pair<bool, bool>> shown;
    betweenPasses = [&](int pass) {
        if (pass != 1)
            return;
        selectInTree(1);
        press("Radio_JapanL1L2OVRON"); // while the choice of device 2 waits
        shown = {child<QRadioButton>("Radio_JapanL1L2OVRON")->isChecked(),
                 child<QRadioButton>("Radio_JapanL1L2OVROFF")->isChecked()};
    };
    runPasses(2);
    // Both radios of the pair are unchecked: the press posted nothing and, with device 2 chosen,
    // the pair shows as not read.
    EXPECT_EQ(shown, std::make_optional(std::make_pair(false, false)));
    EXPECT_EQ(writes(), Writes{});
}

TEST_F(JapanWindow, AMaskPressDuringThePowerMeterItemIsForTheSelectedDevice) {
    start("family2a.ini", {"Group_JapanProtectSet"});
    chain.setHolding(1, 33648, 0x0203);
    // The meter item addresses the meter's own slave ID while it runs.
    form->RegisterPollItem(PollSlot::PowerMeterInfo, [this](Modbus &, std::uint8_t, std::int32_t) {
        if (passes == 1)
            press("Radio_JapanL1L2OVRON");
        return 0;
    });
    runPasses(2);
    // The write still goes to slave 1 even though the press came while the meter item was running.
    EXPECT_EQ(writes(), (Writes{{1, 6, 33648, 0x0213}}));
}

TEST_F(JapanWindow, IslandingChoiceSetsTheFourLowBitsOfTheWordJustRead) {
    start("family2_3p.ini", {"Group_UserSetJapan3P"});
    // The cached word is set to 0, so the high bits 0x1230 of each expected write can only come
    // from the device's read.
    form->SharedWords.store(33648, 1, 0);
    const struct {
        int Item;
        int Written;
    } cases[] = {{1, 0x123D}, {0, 0x1230}, {3, 0x123F}};
    for (const auto &c : cases) {
        chain.setHolding(1, 33648, 0x1230);
        link.Serial->Writes.clear();
        betweenPasses = [&](int pass) {
            if (pass == 1)
                choose("Combo_Japan3P_RunST_Mode", c.Item);
        };
        runPasses(1);
        EXPECT_EQ(writes(), (Writes{{1, 6, 33648, c.Written}})) << c.Item;
        EXPECT_EQ(form->SharedWords.find(33648, 1), std::optional<std::uint16_t>(c.Written)) << c.Item;
    }
}

TEST_F(JapanWindow, LedButtonsInOnePassSendOnlyTheLastAndTheShortReturnTimeShowsNext) {
    start("family2_3p.ini", {"Group_ShipmentTest", "Group_UserSetJapan3P"});
    betweenPasses = [this](int pass) {
        if (pass != 1)
            return;
        child<QAbstractButton>("Btn_LEDTest1")->click();
        child<QAbstractButton>("Btn_LEDAllOFF")->click();
    };
    runPasses(1);
    // Both LED clicks came between the same passes, and only the later one, register 811 = 0, was
    // sent.
    EXPECT_EQ(writes(), (Writes{{1, 6, 811, 0}}));

    link.Serial->Writes.clear();
    betweenPasses = [this](int pass) {
        if (pass == 1)
            child<QAbstractButton>("Btn_ReclosureTime30Sec")->click();
    };
    runPasses(2);
    // The button writes 3000 to register 48154, and after the second pass the label reads "30
    // sec".
    EXPECT_EQ(writes(), (Writes{{1, 6, 48154, 3000}}));
    EXPECT_EQ(child<QLabel>("Label_Japan3P_ReclosureTime")->text(), QStringLiteral("30 sec"));
}

TEST_F(JapanWindow, TheSettingsPanelFillsTheMainPagesModelAndSerial) {
    start("family2a.ini", {"Group_JapanSet"});
    runPasses(1);
    // The labels show the device's text as read, including the non-ASCII character at the end.
    EXPECT_EQ(child<QLabel>("Label_ModelName")->text(), QStringLiteral("JP-55k <B>") + QChar(0xE9));
    EXPECT_EQ(child<QLabel>("Label_KavelSN")->text(), QStringLiteral("HJ55K-1p <B>") + QChar(0xE9) + "4");
}

} // namespace
} // namespace hvn
