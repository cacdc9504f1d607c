// The OEM relay, factory, model and MPPT panels inside the real window, polled by its loop against three
// inverters with the map of resources/sim/family2.ini: the writes the runner sends, as the simulator's
// frame log has them, typed values refused, and the faults of the relay mask and the AFCI count mended.
#include "link/device_words.h"
#include "sim/chain_file.h"
#include "sim/faults.h"
#include "sim/frame_log.h"
#include "sim/sequence_registers.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

namespace hvn {
namespace {

// Three devices, IDs 1 to 3, each loading both maps at baud code 3, so the window's device list
// set up in SetUp can match them one for one.
constexpr const char *Chain = "[Device1]\nId=1\nBaudCode=3\nMap=main_page.ini\nMap=family2.ini\n"
                              "[Device2]\nId=2\nBaudCode=3\nMap=main_page.ini\nMap=family2.ini\n"
                              "[Device3]\nId=3\nBaudCode=3\nMap=main_page.ini\nMap=family2.ini\n";

// (slave, function, register from 1, value) of a request the devices heard.
using Request = std::tuple<int, int, int, int>;

// Runs the real window's polling loop against the simulated chain, with only the relay, factory,
// model and MPPT panels shown. It checks the writes through the simulator's frame log, so a test
// sees what the devices received rather than only what the window queued.
class Family2cWindow : public test::WindowOnLine {
protected:
    void SetUp() override {
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(Chain, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices) {
            // Each device gets the sequence registers before it joins the chain, so the multi-step
            // commands have somewhere to land.
            sim::addSequenceRegisters(d);
            chain.addDevice(d);
        }
        // The panel names passed here are the only groups polled, so each pass reads just these
        // four panels plus whatever the window always polls.
        createPolledWindow({"Group_RelayFunction1", "Group_Factory", "Group_K9MSetting", "Group_MPPTSwitch"});
        // The window's device list is filled by hand to match Chain: three entries with IDs 1, 2
        // and 3, all at baud code 3. BaudCodeById is indexed by the ID itself, so it uses k + 1
        // and not k.
        form->DeviceList.Count = 3;
        for (int k = 0; k < 3; ++k) {
            form->DeviceList.Ids[static_cast<std::size_t>(k)] = k + 1;
            form->DeviceList.BaudCodes[static_cast<std::size_t>(k)] = 3;
            form->Bus.BaudCodeById[static_cast<std::size_t>(k + 1)] = 3;
        }
    }

    template <class T = QWidget> T *child(const char *name) const {
        return form->findChild<T *>(QLatin1String(name));
    }
    // Qt's Return key click on a QLineEdit fires its returnPressed and editingFinished signals, so
    // the text reaches the window the way a user's Enter would.
    void type(const char *edit, const QString &typed) {
        auto *e = child<QLineEdit>(edit);
        ASSERT_NE(e, nullptr) << edit;
        e->setText(typed);
        QTest::keyClick(e, Qt::Key_Return);
    }
    void press(const char *name, Qt::MouseButton button = Qt::LeftButton) {
        QWidget *w = child(name);
        ASSERT_NE(w, nullptr) << name;
        test::UserClick(w, button);
    }
    // QComboBox emits activated only for user interaction, not for setCurrentIndex, so it is
    // emitted by hand here to reach the window's handler. Index 0 is relay 1 and index 1 is relay
    // 2.
    void chooseRelay(int k) {
        auto *c = child<QComboBox>("Combo_SelectRelay");
        c->setCurrentIndex(k);
        emit c->activated(k);
    }
    // Both radios are set explicitly so the pair never ends up both checked or both unchecked.
    void broadcast(bool all) {
        form->Radio_CmdBroadcast->setChecked(all);
        form->Radio_SendSingle->setChecked(!all);
    }
    // Writes (functions 5 and 6) the devices heard since the last call.
    std::vector<Request> writes() {
        std::vector<Request> out;
        const std::vector<sim::LogEntry> log = chain.log().entries();
        // The scan starts at Seen, so each call returns only frames logged since the previous
        // call. The filter keeps 8-byte serial frames the devices received with function 5 or 6
        // and no text attached.
        for (std::size_t i = Seen; i < log.size(); ++i) {
            const sim::LogEntry &e = log[i];
            if (e.Chan != sim::Channel::Serial || e.Dir != sim::Direction::Rx || e.Bytes.size() != 8 ||
                (e.Bytes[1] != 5 && e.Bytes[1] != 6) || !e.Text.empty())
                continue;
            // The wire address counts from 0, so 1 is added to match register numbers. For
            // example, bytes 0xCE 0x0B give 52747 + 1 = 52748.
            out.emplace_back(e.Bytes[0], e.Bytes[1], ((e.Bytes[2] << 8) | e.Bytes[3]) + 1,
                             (e.Bytes[4] << 8) | e.Bytes[5]);
        }
        Seen = log.size();
        return out;
    }
    // Writes to one register since the start.
    std::vector<Request> writesTo(int reg) {
        // Resetting Seen rescans the whole log. Afterwards writes() leaves Seen at the end of the
        // log, so a later writes() call sees only newer frames.
        Seen = 0;
        std::vector<Request> out;
        for (const Request &r : writes())
            if (std::get<2>(r) == reg)
                out.push_back(r);
        return out;
    }

    std::size_t Seen = 0;
};

// Relay 2's mask starts at 0x0005. Ticking All Fault (bit 1) merges into that word only: 0x0005 |
// 0x0002 = 0x0007 is written once to 52760. Relay 1's word 52748 is never written and keeps
// 0x0005.
TEST_F(Family2cWindow, RelayTwoAllFaultMergesItsOwnMaskOnly) {
    chain.setHolding(1, 52760, 0x0005);
    chooseRelay(1);
    betweenPasses = [this](int pass) {
        if (pass == 1)
            press("Check_Relay1AllFault");
    };
    runPasses(2);
    const std::vector<Request> sent = writes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Request{1, 6, 52760, 0x0007}), 1);
    for (const Request &r : sent)
        EXPECT_NE(std::get<2>(r), 52748);
    EXPECT_EQ(chain.holding(1, 52760), std::optional<std::uint16_t>(0x0007));
    EXPECT_EQ(chain.holding(1, 52748), std::optional<std::uint16_t>(0x0005));
    // The Warning box reflects bit 2 of relay 2's word, which was already set in 0x0005 and is
    // re-shown after the read back.
    EXPECT_TRUE(child<QAbstractButton>("Check_Relay1AllWarning")->isChecked());
}

// Switching relays leaves the boxes showing the previous relay's mask until the next read. A press
// in that window must post nothing. Only the pass-3 press, made after relay 2's mask was read
// again, reaches the device, and only as one write to 52760.
TEST_F(Family2cWindow, MaskClickAfterARelaySwitchPostsNothingUntilTheNextRead) {
    chooseRelay(1);
    betweenPasses = [this](int pass) {
        if (pass == 1)
            chooseRelay(0); // relay 2's mask has been read once
        if (pass == 2) {
            chooseRelay(1); // the boxes still show relay 1's mask
            press("Check_Relay1AllError");
            EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
        }
        if (pass == 3)
            press("Check_Relay1AllError"); // relay 2 has been read again
    };
    runPasses(4);
    EXPECT_EQ(writesTo(52748), std::vector<Request>{});
    EXPECT_EQ(writesTo(52760), (std::vector<Request>{{1, 6, 52760, 0x0003}}));
    // Relay 1's word is checked too, showing that the stale press was not written to the relay
    // whose bits the boxes showed.
    EXPECT_EQ(chain.holding(1, 52748), std::optional<std::uint16_t>(0x0005));
}

// Here the stale-mask press happens inside the power meter's poll item, while the bus is addressed
// to ID 2, the meter's ID. The click must neither post nor leave the box ticked.
TEST_F(Family2cWindow, ARelayChosenWhileTheMeterIsAddressedDropsTheSelectedDevicesWord) {
    // "All Error" is off in relay 1's mask and on in relay 2's; the meter answers as ID 2.
    chain.setHolding(1, 52748, 0x0000);
    chain.setHolding(1, 52760, 0x0001);
    auto *meterId = child<QComboBox>("Combo_PowerMeter_ID");
    ASSERT_NE(meterId, nullptr);
    meterId->setEditText(QStringLiteral("2"));
    std::optional<bool> tickedAfterClick;
    // This replaces the PowerMeterInfo poll item for the test. It acts only on the second pass and
    // returns 0 every time so the loop carries on.
    form->RegisterPollItem(PollSlot::PowerMeterInfo, [&](Modbus &bus, std::uint8_t, std::int32_t) {
        if (passes != 2)
            return 0;
        EXPECT_EQ(bus.CurrentSlaveId, 2);
        chooseRelay(1); // the boxes still show relay 1's mask
        press("Check_Relay1AllError");
        tickedAfterClick = child<QAbstractButton>("Check_Relay1AllError")->isChecked();
        return 0;
    });
    chooseRelay(1);
    betweenPasses = [this](int pass) {
        if (pass == 1)
            chooseRelay(0); // relay 2's mask has been read once
    };
    runPasses(4);
    EXPECT_EQ(writesTo(52760), std::vector<Request>{});
    // false means the box was set back straight after the click: relay 1's All Error bit was 0,
    // and no write was made to change that.
    EXPECT_EQ(tickedAfterClick, std::optional<bool>(false));
    EXPECT_EQ(chain.holding(1, 52760), std::optional<std::uint16_t>(0x0001));
    // After the later passes relay 2's word 0x0001 is read again, so bit 0 shows ticked even
    // though nothing was written.
    EXPECT_TRUE(child<QAbstractButton>("Check_Relay1AllError")->isChecked()) << "relay 2's mask read again";
}

// Relay 1's mask starts at 0x0005. The pass-1 All Fault press writes 0x0007. In pass 2 the panel
// is hidden, so no read refreshes the cache. The All Error press then clears bit 0 from the echoed
// 0x0007, giving 0x0006 rather than 0x0004.
TEST_F(Family2cWindow, SecondMaskClickBeforeARereadBuildsOnTheWrittenWord) {
    // Every bit command the runner sends reaches the device; the cached word follows the echo.
    betweenPasses = [this](int pass) {
        if (pass == 1)
            press("Check_Relay1AllFault");
        if (pass == 2) {
            form->panel(QStringLiteral("Group_RelayFunction1"))->setHidden(true); // no read in between
            press("Check_Relay1AllError");
        }
    };
    runPasses(3);
    EXPECT_EQ(chain.holding(1, 52748), std::optional<std::uint16_t>(0x0006));
}

TEST_F(Family2cWindow, RepeatedMaskPressesInOnePassWriteTheLastState) {
    // Relay 1's mask is 0x0005: "all errors" (bit 0) is on.
    const struct {
        int Presses;
        std::uint16_t Written;
    } cases[] = {{1, 0x0004}, {2, 0x0005}, {3, 0x0004}};
    for (const auto &c : cases) {
        // Each case resets the device word and drains the log through writes(), so only this
        // case's frames are counted.
        chain.setHolding(1, 52748, 0x0005);
        writes();
        betweenPasses = [&](int pass) {
            if (pass == 1)
                for (int k = 0; k < c.Presses; ++k)
                    press("Check_Relay1AllError");
        };
        runPasses(2);
        std::vector<Request> masks;
        for (const Request &r : writes())
            if (std::get<2>(r) == 52748)
                masks.push_back(r);
        // However many presses happen in one pass, exactly one mask write leaves, carrying the
        // final box state.
        EXPECT_EQ(masks, (std::vector<Request>{{1, 6, 52748, c.Written}})) << c.Presses;
        // The box's final tick must agree with bit 0 of the written word.
        EXPECT_EQ(child<QAbstractButton>("Check_Relay1AllError")->isChecked(), (c.Written & 1) != 0)
            << c.Presses;
    }
}

// A write follows the click the control committed: the second press of a double click is a double-click
// event, and a press dragged off the control and released there is no click at all.
TEST_F(Family2cWindow, MaskBoxesAndPressRadiosWriteWhatTheirClicksShow) {
    // These are the three mouse gestures the cases compare. Each is played on a real button, so
    // Qt's own click logic decides whether a click happened.
    enum class Gesture { Click, DoubleClick, DraggedOff };
    const auto perform = [](QAbstractButton *b, Gesture g) {
        // inside sits 4 pixels from the left edge at half height. outside lies 20 pixels past the
        // right edge, so a release there falls off the control.
        const QPoint inside(4, b->height() / 2), outside(b->width() + 20, b->height() / 2);
        switch (g) {
        case Gesture::Click:
            QTest::mouseClick(b, Qt::LeftButton, {}, inside);
            break;
        case Gesture::DoubleClick:
            QTest::mouseClick(b, Qt::LeftButton, {}, inside);
            // After one full click, mouseDClick delivers the second press as a double-click event,
            // followed by its own release.
            QTest::mouseDClick(b, Qt::LeftButton, {}, inside);
            QTest::mouseRelease(b, Qt::LeftButton, {}, inside);
            break;
        case Gesture::DraggedOff:
            QTest::mousePress(b, Qt::LeftButton, {}, inside);
            QTest::mouseMove(b, outside);
            QTest::mouseRelease(b, Qt::LeftButton, {}, outside);
            break;
        }
    };
    // Relay 1's mask is 0x0005 ("all errors" on); the grid lock is off.
    const struct {
        const char *Control;
        Gesture Does;
        int Register;
        std::vector<int> Written;
        bool CheckedAfter;
    } cases[] = {
        {"Check_Relay1AllError", Gesture::Click, 52748, {0x0004}, false},
        {"Check_Relay1AllError", Gesture::DoubleClick, 52748, {0x0005}, true},
        {"Check_Relay1AllError", Gesture::DraggedOff, 52748, {}, true},
        {"Label_GridLockON", Gesture::Click, 48158, {0x8002}, true},
        {"Label_GridLockON", Gesture::DoubleClick, 48158, {0x8002}, true},
        {"Label_GridLockON", Gesture::DraggedOff, 48158, {}, false},
    };
    for (const auto &c : cases) {
        // The trace names the control and the gesture's enum value, since several cases share a
        // control.
        SCOPED_TRACE(std::string(c.Control) + " gesture " + std::to_string(static_cast<int>(c.Does)));
        // Both registers are reset for every case, so each gesture starts from mask 0x0005 with
        // the grid lock off.
        chain.setHolding(1, 52748, 0x0005);
        chain.setHolding(1, 48158, 0);
        writes();
        bool shown = false;
        betweenPasses = [&](int pass) {
            if (pass != 1)
                return;
            auto *b = child<QAbstractButton>(c.Control);
            ASSERT_NE(b, nullptr);
            perform(b, c.Does);
            // shown captures the control's checked state straight after the gesture, before any
            // later read could change it.
            shown = b->isChecked();
        };
        runPasses(2);
        std::vector<int> written;
        for (const Request &r : writes())
            if (std::get<2>(r) == c.Register)
                written.push_back(std::get<3>(r));
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(shown, c.CheckedAfter);
    }
}

// The cached mask word is filled only from a write that was sent and echoed. A refused write, or a
// write dropped because another device was chosen first, leaves no cache entry for ID 1.
TEST_F(Family2cWindow, AMaskPressNotSentOrNotEchoedLeavesNoCachedWord) {
    const struct {
        const char *What;
        bool Refused;
        bool OtherDeviceChosen;
        std::vector<Request> Sent;
        std::optional<std::uint16_t> Cached;
        QStringList Messages;
    } cases[] = {
        {"echoed", false, false, {{1, 6, 52748, 0x0004}}, 0x0004, {}},
        {"refused", true, false, {{1, 6, 52748, 0x0004}}, std::nullopt, {}},
        {"another device chosen before the runner",
         false,
         true,
         {},
         std::nullopt,
         {QStringLiteral("Write for ID 1 not sent: ID 2 is selected")}},
    };
    for (const auto &c : cases) {
        chain.setHolding(1, 52748, 0x0005);
        chain.setHolding(2, 52748, 0x0005);
        // Faults from the previous case are cleared first, so only the refused case carries one.
        chain.clearFaults();
        if (c.Refused)
            chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, 52748, 6});
        shown.Messages.clear();
        writes();
        betweenPasses = [&](int pass) {
            press("Check_Relay1AllError");
            if (c.OtherDeviceChosen)
                form->ExeSelectInv(1);
            (void)pass;
        };
        runPasses(1);
        std::vector<Request> masks;
        for (const Request &r : writes())
            if (std::get<2>(r) == 52748 && std::get<1>(r) == 6)
                masks.push_back(r);
        EXPECT_EQ(masks, c.Sent) << c.What;
        // The shared-word cache is looked up by register and device ID. std::nullopt means nothing
        // was stored.
        EXPECT_EQ(form->SharedWords.find(52748, 1), c.Cached) << c.What;
        EXPECT_EQ(shown.Messages, c.Messages) << c.What;
        // Device 2 must keep its word in every case, including the one where it became the
        // selected device.
        EXPECT_EQ(chain.holding(2, 52748), std::optional<std::uint16_t>(0x0005)) << c.What;
    }
}

// One case runs per pass, in order. Accepted text is scaled to the register word: 12.34 becomes
// 1234, and -5.5 becomes -55, stored as 65536 - 55 = 0xFFC9. Refused text gives one message and
// queues nothing.
TEST_F(Family2cWindow, TypedRelayValuesAreWrittenOrRefused) {
    const struct {
        const char *Edit;
        const char *Typed;
        int Register; // 0: refused with a message, nothing queued
        int Word;
    } cases[] = {
        {"Edit_RelayOP1", "12.34", 52743, 1234}, {"Edit_Relay1Temp1", "-5.5", 52746, 0xFFC9},
        {"Edit_Relay1_FEW1", "abc", 0, 0},       {"Edit_Relay1_FEW2", "70000", 0, 0},
        {"Edit_Relay1_FEW3", "12a", 0, 0},       {"Edit_RelayDuration1", "15", 52744, 15},
        {"Edit_RelayOP1", "abc", 0, 0},          {"Edit_Relay1Temp1", "4000", 0, 0},
    };
    std::size_t k = 0;
    betweenPasses = [&](int) {
        // k advances once per callback, so the number of passes must equal the number of cases, as
        // passed to runPasses below.
        const auto &c = cases[k++];
        shown.Messages.clear();
        type(c.Edit, QString::fromLatin1(c.Typed));
        EXPECT_EQ(shown.Messages.size(), c.Register == 0 ? 1 : 0) << c.Edit << " " << c.Typed;
        EXPECT_EQ(form->Bus.PendingCommand.Command, c.Register == 0 ? 0 : PendingCommandCode::WriteRegister)
            << c.Edit << " " << c.Typed;
    };
    runPasses(static_cast<int>(std::size(cases)));
    std::vector<Request> expected;
    for (const auto &c : cases)
        if (c.Register != 0)
            expected.emplace_back(1, 6, c.Register, c.Word);
    std::vector<Request> relayWrites;
    for (const Request &r : writes())
        if (std::get<2>(r) >= 52738 && std::get<2>(r) <= 52760)
            relayWrites.push_back(r);
    EXPECT_EQ(relayWrites, expected);
    // Messages are cleared at the start of every pass, so only the last case's message remains.
    // That case is 4000 typed into the temperature edit: 40000 is outside the -32768 to 32767
    // range shown here as -3276.8 to 3276.7.
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Please input -3276.8~3276.7")});
}

// With broadcast on, the plain switch writes (grid lock, repair, MPPT parallel and MPPT switch)
// must reach IDs 1, 2 and 3. The multi-step commands (cloud clear, power limit and return to
// default) must run only on the selected device, ID 1.
TEST_F(Family2cWindow, UnderBroadcastSwitchesReachEveryDeviceAndSequencesOnlyTheSelected) {
    broadcast(true);
    const char *const actions[] = {"Label_GridLockON",      "Label_GridLockOFF",    "Radio_RepairON",
                                   "Radio_MpptParallelOFF", "Radio_MPPTSwitchOFF3", "Btn_ClearCloudRegister",
                                   "Btn_PowerLimit2500",    "Btn_ReturnToDefault1"};
    std::size_t k = 0;
    // One action runs per pass. Push buttons are clicked directly; labels and radios go through a
    // mouse click.
    betweenPasses = [&](int) {
        const char *name = actions[k++];
        if (auto *button = child<QPushButton>(name))
            button->click();
        else
            press(name);
    };
    runPasses(static_cast<int>(std::size(actions)));
    const std::vector<Request> sent = writes();
    // heardBy returns, in log order, the IDs of the devices that received a given function,
    // register and value.
    const auto heardBy = [&](int fn, int reg, int value) {
        std::vector<int> ids;
        for (const Request &r : sent)
            if (std::get<1>(r) == fn && std::get<2>(r) == reg && std::get<3>(r) == value)
                ids.push_back(std::get<0>(r));
        return ids;
    };
    const std::vector<int> all = {1, 2, 3}, selected = {1};
    EXPECT_EQ(heardBy(6, 48158, 0x8002), all);
    EXPECT_EQ(heardBy(6, 48158, 0x0002), all);
    EXPECT_EQ(heardBy(5, 24609, 0xFF00), all);
    EXPECT_EQ(heardBy(5, 24693, 0), all);
    EXPECT_EQ(heardBy(5, 24580, 0), all);
    EXPECT_EQ(heardBy(6, 60416, CloudClearFirstWord), selected); // 41
    EXPECT_EQ(heardBy(6, 33595, 2500), selected);                // 42
    EXPECT_EQ(heardBy(5, 24645, 0xFF00), selected);              // 645
    // This and the next line spot-check the end state on devices other than ID 1, for the last
    // grid-lock and MPPT-switch writes.
    EXPECT_EQ(chain.holding(2, 48158), std::optional<std::uint16_t>(0x0000));
    EXPECT_EQ(chain.coil(3, 24580), std::optional<bool>(false));
}

// The test switches selector 832 behind the window to another page and makes the device refuse the
// AFCI selector word. The count label must keep 7 rather than show the other page's 2500. Once the
// fault is cleared and the count page holds 9, one pass shows 9.
TEST_F(Family2cWindow, RefusedAfciSelectorKeepsTheCount) {
    // Another value chosen behind 832 while the device refuses the AFCI word: its words must not show.
    betweenPasses = [this](int pass) {
        if (pass != 1)
            return;
        EXPECT_EQ(text("Label_AFCICount"), "7");
        chain.withDevice(0, [](sim::SimDevice &d) {
            d.Selectors[832].Current = LeakageSelectorWord;
            d.Selectors[832].Pages[LeakageSelectorWord] = {2500};
        });
        // The refused-write fault applies to writes to 832 from this point on, so the selector
        // write in pass 2 fails.
        chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, 832, 6});
    };
    runPasses(2);
    EXPECT_EQ(text("Label_AFCICount"), "7");
    chain.clearFaults();
    chain.withDevice(0, [](sim::SimDevice &d) { d.Selectors[832].Pages[AfciCountSelectorWord] = {9}; });
    betweenPasses = nullptr;
    runPasses(1);
    EXPECT_EQ(text("Label_AFCICount"), "9");
}

// Typing 15 writes 150 to 48433, one decimal place scaled by 10. The label turns red while the
// write is pending. After the next pass reads 150 back, it shows 15.0 in blue.
TEST_F(Family2cWindow, ShadowIntervalRoundTrip) {
    betweenPasses = [this](int pass) {
        if (pass == 1) {
            type("Edit_EUShadowInterval", QStringLiteral("15"));
            EXPECT_EQ(GetValueColour(child<QLabel>("Label_EUShadowInterval")), ValueColour::Red);
        }
    };
    runPasses(2);
    EXPECT_EQ(writesTo(48433), (std::vector<Request>{{1, 6, 48433, 150}}));
    EXPECT_EQ(text("Label_EUShadowInterval"), "15.0");
    EXPECT_EQ(GetValueColour(child<QLabel>("Label_EUShadowInterval")), ValueColour::Blue);
}

// Clicking Save writes SaveWord to 24665 and marks the label red. The following pass reads the
// word back, showing its number in blue.
TEST_F(Family2cWindow, SaveClickPaintsTheLabelRedUntilTheNextPass) {
    betweenPasses = [this](int pass) {
        if (pass == 1) {
            child<QPushButton>("Btn_SaveData")->click();
            EXPECT_EQ(GetValueColour(child<QLabel>("Label_SaveData")), ValueColour::Red);
        }
    };
    runPasses(2);
    EXPECT_EQ(writesTo(24665), (std::vector<Request>{{1, 6, 24665, SaveWord}}));
    EXPECT_EQ(text("Label_SaveData"), QString::number(SaveWord));
    EXPECT_EQ(GetValueColour(child<QLabel>("Label_SaveData")), ValueColour::Blue);
}

} // namespace
} // namespace hvn
