// The poll loop: the fixed order, the item contract seen from the loop, stop, hand-over and failures.
#include "tests/mainwindow/loop_fixture.h"

#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

using hvn::PollSlot;
using hvn::TForm_Main;
using hvn::test::LoopFixture;

namespace {

// What one item call saw: its slot, the stop flag, the extra argument, the bus's selected slave
// and the command queued at that moment.
struct Call {
    PollSlot Slot;
    int Stop;
    int Arg;
    int Slave;
    int Command;
};

constexpr int Count = hvn::PollSlotCount;

// Every slot records its calls and keeps the contract's first rule; the last slot of each pass runs
// the script with the pass number (from 1).
void recordAll(TForm_Main &form, std::vector<Call> &calls, std::function<void(int pass)> script = nullptr) {
    // Shared, because each lambda is copied into its registration and outlives this function; only
    // the RPR_OVGR item advances the counter.
    auto passes = std::make_shared<int>(0);
    for (int i = 0; i < Count; ++i) {
        const auto slot = static_cast<PollSlot>(i);
        // calls and form are captured by reference, so both must outlive every loop run started
        // with these items.
        form.RegisterPollItem(slot, [&calls, &form, slot, script, passes](hvn::Modbus &bus, std::uint8_t stop,
                                                                          std::int32_t arg) {
            calls.push_back({slot, stop, arg, bus.CurrentSlaveId, bus.PendingCommand.Command});
            // Stop calls are recorded too, so calls holds both pass calls and the final stop
            // calls.
            if (stop == 1)
                return 1;
            // Passes are counted only on non-stop calls of RPR_OVGR, so the script runs once at
            // the end of each pass.
            if (slot == PollSlot::RPR_OVGR && script)
                script(++*passes);
            (void)form;
            return 0;
        });
    }
}

// Splits the record at RPR_OVGR calls, each of which belongs to the pass it ends; for pass 2 it
// collects the calls after the first RPR_OVGR up to and including the second. Stop calls made
// after the last pass fall into the pass after it.
std::vector<PollSlot> slotsOfPass(const std::vector<Call> &calls, int pass) {
    std::vector<PollSlot> out;
    int n = 0;
    for (const Call &c : calls) {
        if (n == pass - 1)
            out.push_back(c.Slot);
        if (c.Slot == PollSlot::RPR_OVGR)
            ++n;
    }
    return out;
}

// Removes the four AC slots, leaving the items every mode runs.
std::vector<PollSlot> withoutAc(std::vector<PollSlot> v) {
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](PollSlot s) {
                               return s == PollSlot::GetAC || s == PollSlot::GetAC1 ||
                                      s == PollSlot::GetAC2 || s == PollSlot::GetAC3;
                           }),
            v.end());
    return v;
}

// Keeps the AC slots in call order, duplicates included, so an unexpected repeat shows in the
// comparison.
std::vector<PollSlot> acOf(const std::vector<PollSlot> &v) {
    std::vector<PollSlot> out;
    for (PollSlot s : v)
        if (s == PollSlot::GetAC || s == PollSlot::GetAC1 || s == PollSlot::GetAC2 || s == PollSlot::GetAC3)
            out.push_back(s);
    return out;
}

} // namespace

// The AC items each mode runs, in this order; mode 5 runs none, and mode 4 is not covered here.
TEST(PollLoop, ItemsRunInTheFixedOrderWithTheAcItemsOfTheMode) {
    struct Case {
        int mode;
        std::vector<PollSlot> ac;
    };
    const std::vector<Case> cases = {
        {0, {PollSlot::GetAC}},
        {1, {PollSlot::GetAC}},
        {2, {PollSlot::GetAC1, PollSlot::GetAC2, PollSlot::GetAC3}},
        {3, {PollSlot::GetAC1}},
        {5, {}},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        std::vector<Call> calls;
        // The script closes the port at the end of the first pass, so each case records exactly
        // one pass.
        recordAll(*fx.Form, calls, [&](int) { fx.Form->ClosePortClick(); });
        fx.Form->MonitorOptions.ShowAcMode = c.mode;
        fx.Form->OpenPortClick();

        const std::vector<PollSlot> pass = slotsOfPass(calls, 1);
        EXPECT_EQ(acOf(pass), c.ac) << "mode " << c.mode;
        const std::vector<PollSlot> rest = withoutAc(pass);
        // Count - 4 means every item outside the AC group ran exactly once; the strict ordering
        // below also rules out repeats.
        ASSERT_EQ(rest.size(), static_cast<std::size_t>(Count - 4)) << "mode " << c.mode;
        for (std::size_t i = 1; i < rest.size(); ++i)
            EXPECT_LT(static_cast<int>(rest[i - 1]), static_cast<int>(rest[i])) << "mode " << c.mode;
    }
}

// Mode 1 alone would give {GetAC}; this test expects the registration below to take the place of
// recordAll's GetAC item and switch to mode 3 during the pass, so the later AC check selects
// GetAC1 as mode 3 does.
TEST(PollLoop, AcModeStoredByGetAcDuringThePassIsSeenByTheLaterTests) {
    LoopFixture fx;
    std::vector<Call> calls;
    recordAll(*fx.Form, calls, [&](int) { fx.Form->ClosePortClick(); });
    fx.Form->RegisterPollItem(PollSlot::GetAC, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        calls.push_back({PollSlot::GetAC, stop, 0, 0, 0});
        fx.Form->MonitorOptions.ShowAcMode = 3;
        return 0;
    });
    fx.Form->MonitorOptions.ShowAcMode = 1;
    fx.Form->OpenPortClick();
    EXPECT_EQ(acOf(slotsOfPass(calls, 1)), (std::vector<PollSlot>{PollSlot::GetAC, PollSlot::GetAC1}));
}

// The loop builds the pages not built yet, which register their own items: the test's items, registered
// before, are the ones that run.
TEST(PollLoop, ItemsRegisteredBeforeThePagesAreBuiltStayInForce) {
    // With pages built only when needed, the loop builds them during the run; the test's items
    // must outlast the items those pages register.
    LoopFixture fx(LoopFixture::Pages::WhenNeeded);
    std::vector<Call> calls;
    recordAll(*fx.Form, calls);
    int passes = 0;
    // This Version item replaces the recording one and ends the run on its second pass, as
    // recordAll gets no script here.
    fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        if (++passes == 2)
            fx.Form->ClosePortClick();
        return 0;
    });
    fx.Form->OpenPortClick();
    const std::vector<PollSlot> first = slotsOfPass(calls, 1);
    // Each of these slots showing up in the record proves the recording item, not a page's own,
    // ran in pass 1.
    for (PollSlot s : {PollSlot::Country, PollSlot::ReactivePower, PollSlot::JapUserSet, PollSlot::JapanSet,
                       PollSlot::RelayFunction1, PollSlot::BT_CTRL, PollSlot::Poll01, PollSlot::RPR_OVGR})
        EXPECT_NE(std::find(first.begin(), first.end(), s), first.end()) << static_cast<int>(s);
}

// "0x1FE" is 510, and the slave expected for it is its low byte, 0xFE = 254; empty and non-numeric
// text give 0, and so does a window with the meter combo deleted.
TEST(PollLoop, ExtraArgumentsAndThePowerMeterSlave) {
    struct Case {
        const char *meterText; // nullptr: no meter combo on the window
        int meterSlave;
    };
    for (const Case c :
         {Case{"253", 253}, Case{"", 0}, Case{"abc", 0}, Case{"0x1FE", 0xFE}, Case{nullptr, 0}}) {
        LoopFixture fx;
        // The meter panel's own combo box, or none at all.
        auto *meter = fx.Form->findChild<QComboBox *>(QStringLiteral("Combo_PowerMeter_ID"));
        // Asserted, because it is used or deleted right after.
        ASSERT_NE(meter, nullptr);
        if (c.meterText)
            meter->setEditText(QLatin1String(c.meterText));
        else
            delete meter;
        // Relay index 1 is expected back as RelayFunction1's argument.
        auto *relay = fx.Form->findChild<QComboBox *>(QStringLiteral("Combo_SelectRelay"));
        ASSERT_NE(relay, nullptr);
        relay->setCurrentIndex(1);
        // Slave 5 is the device every other item sees; its type 0x1234 is expected as Country's
        // argument.
        fx.Form->Bus.DeviceTypeById[5] = 0x1234;
        // Expected as JapUserSet's argument.
        fx.Form->MonitorOptions.JapanUserSettingMode = 4;
        std::vector<Call> calls;
        recordAll(*fx.Form, calls, [&](int) { fx.Form->ClosePortClick(); });
        // A failing meter item still gives the selected device back before the loop ends.
        fx.Form->RegisterPollItem(
            PollSlot::PowerMeterInfo, [&](hvn::Modbus &bus, std::uint8_t, std::int32_t) {
                // This replacement ignores the stop flag and records the slave selected while the
                // meter item runs.
                calls.push_back({PollSlot::PowerMeterInfo, 0, 0, bus.CurrentSlaveId, 0});
                return 0;
            });
        fx.Form->OpenPortClick();

        for (const Call &call : calls) {
            // Only the meter item may see the meter's slave; every other call, including stop
            // calls, must see 5.
            const int slave = call.Slot == PollSlot::PowerMeterInfo ? c.meterSlave : 5;
            EXPECT_EQ(call.Slave, slave) << (c.meterText ? c.meterText : "none");
            if (call.Slot == PollSlot::Country) {
                EXPECT_EQ(call.Arg, 0x1234);
            } else if (call.Slot == PollSlot::JapUserSet) {
                EXPECT_EQ(call.Arg, 4);
            } else if (call.Slot == PollSlot::RelayFunction1) {
                EXPECT_EQ(call.Arg, 1);
            }
        }
    }
}

// A meter item that returns 1 ends the loop; the slave selected for the meter (200) must be reset
// to 5 and the window left disconnected.
TEST(PollLoop, FailingPowerMeterItemEndsTheLoopWithTheSelectedDeviceBack) {
    LoopFixture fx;
    auto *meter = new QComboBox(fx.Form->panel(QStringLiteral("Group_PowerMeterInfo")));
    meter->setObjectName(QStringLiteral("Combo_PowerMeter_ID"));
    // Editable, so setEditText sets the text the loop reads back.
    meter->setEditable(true);
    meter->setEditText(QStringLiteral("200"));
    fx.Form->RegisterPollItem(PollSlot::PowerMeterInfo,
                              [](hvn::Modbus &, std::uint8_t, std::int32_t) { return 1; });
    fx.Form->OpenPortClick();
    EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 5);
    EXPECT_FALSE(fx.Form->connected());
}

TEST(PollLoop, DisconnectDuringAPassEndsAtTheNextItemAndClosesThePort) {
    LoopFixture fx;
    std::vector<Call> calls;
    recordAll(*fx.Form, calls);
    // Disconnect and queue a write while the item of the AC output runs in pass 2.
    int acCalls = 0;
    // acCalls counts only non-stop calls, so the disconnect happens during the second pass's GetAC
    // call.
    fx.Form->RegisterPollItem(PollSlot::GetAC, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        calls.push_back({PollSlot::GetAC, stop, 0, 0, 0});
        if (stop)
            return 1;
        if (++acCalls == 2) {
            // A write is queued just before the disconnect, to show it is neither sent nor
            // dropped.
            bus.PendingCommand = {100, 7, 0, hvn::PendingCommandCode::WriteRegister};
            fx.Form->ClosePortClick();
        }
        return 0;
    });
    fx.Form->OpenPortClick();

    ASSERT_FALSE(calls.empty());
    // The test expects the loop's last call to be a stop call to InternalMeterPhase, which follows
    // GetAC; no later item gets a normal call.
    EXPECT_EQ(calls.back().Slot, PollSlot::InternalMeterPhase);
    EXPECT_EQ(calls.back().Stop, 1);
    EXPECT_FALSE(fx.Form->connected());
    EXPECT_EQ(fx.Form->statusText(4), "COM Close");
    EXPECT_EQ(fx.Serial->Closes, 1);
    // No write reached the line, although one was queued.
    EXPECT_TRUE(fx.writes().empty());
    // The command stays queued until the next connect empties it.
    EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, hvn::PendingCommandCode::WriteRegister);
}

// Status posts the command on its first call only; later calls in pass 1 must see it queued, and
// calls in pass 2 must see it gone, so it was sent between the passes.
TEST(PollLoop, CommandPostedDuringAPassSkipsTheRestAndIsSentAfterThePass) {
    LoopFixture fx;
    std::vector<Call> calls;
    recordAll(*fx.Form, calls, [&](int pass) {
        if (pass == 2)
            fx.Form->ClosePortClick();
    });
    bool posted = false;
    fx.Form->RegisterPollItem(PollSlot::Status, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        calls.push_back({PollSlot::Status, stop, 0, 0, bus.PendingCommand.Command});
        if (!posted) {
            posted = true;
            bus.PendingCommand = {33595, 1234, 0, hvn::PendingCommandCode::WriteRegister};
        }
        return 0;
    });
    fx.Form->OpenPortClick();

    // Items after the poster saw the command queued; the next pass saw an empty slot again.
    bool after = false;
    // Pass boundaries are counted as in slotsOfPass: the RPR_OVGR call closes its pass.
    int pass = 1;
    for (const Call &c : calls) {
        if (c.Slot == PollSlot::Status && pass == 1) {
            after = true;
            continue;
        }
        if (after && pass == 1) {
            EXPECT_EQ(c.Command, hvn::PendingCommandCode::WriteRegister);
        } else if (pass == 2) {
            EXPECT_EQ(c.Command, 0);
        }
        if (c.Slot == PollSlot::RPR_OVGR)
            ++pass;
    }
    const auto w = fx.writes();
    ASSERT_EQ(w.size(), 1u);
    // Slave 5 and the queued 33595 and 1234 reappear in the one request sent.
    EXPECT_EQ(w[0], (hvn::test::SentRequest{0, 5, 6, 33595, 1234, 0}));
    EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0);
}

// A PollLoop call made while a loop runs returns 0 at once without running items.
TEST(PollLoop, OneLoopAtATime) {
    LoopFixture fx;
    std::vector<Call> calls;
    int nestedResult = -1;
    recordAll(*fx.Form, calls, [&](int pass) {
        if (pass == 1)
            nestedResult = fx.Form->PollLoop(); // a mode chosen during polling
        else
            fx.Form->ClosePortClick();
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(nestedResult, 0);
    // Count - 3 is the Count - 4 items outside the AC group plus one AC item, as the first test
    // shows for modes 0, 1 and 3; a nested loop running items would raise it.
    EXPECT_EQ(slotsOfPass(calls, 1).size(), static_cast<std::size_t>(Count - 3));
    EXPECT_EQ(slotsOfPass(calls, 2).size(), static_cast<std::size_t>(Count - 3));
    EXPECT_EQ(fx.Serial->Closes, 1);
}

// The first pass ends with KeepPortOpen and StopFlag set, so OpenPortClick returns with the port
// still open and the window connected.
TEST(PollLoop, HandOverLeavesThePortOpenAndAModeChoiceResumesPolling) {
    LoopFixture fx;
    std::vector<Call> calls;
    int round = 0;
    recordAll(*fx.Form, calls, [&](int) {
        ++round;
        if (round == 1) {
            fx.Form->KeepPortOpen = 1;
            fx.Form->StopFlag = 1;
        } else {
            fx.Form->ClosePortClick();
        }
    });
    fx.Form->OpenPortClick();
    EXPECT_TRUE(fx.Form->connected());
    EXPECT_TRUE(fx.Serial->isOpen());
    EXPECT_EQ(fx.Serial->Closes, 0);

    // A direct PollLoop call resumes on the open port; round is raised once per pass, so the
    // resumed loop runs one pass before the script closes the port and the call returns 1.
    EXPECT_EQ(fx.Form->PollLoop(), 1);
    EXPECT_EQ(round, 2);
    EXPECT_FALSE(fx.Form->connected());
    EXPECT_FALSE(fx.Serial->isOpen());
}

TEST(PollLoop, ItemTransportFailureEndsTheLoop) {
    struct Case {
        const char *What;
        void (*Fail)(hvn::test::ScriptedSerial &);
        std::size_t Sent; // requests that reached the line
    };
    // An unplugged adapter shows as any of these; none may count as a missing reply.
    const Case cases[] = {
        {"write fails", [](hvn::test::ScriptedSerial &s) { s.FailWrite = true; }, 2},
        {"bytes-waiting query fails", [](hvn::test::ScriptedSerial &s) { s.FailQuery = true; }, 2},
        {"read fails", [](hvn::test::ScriptedSerial &s) { s.FailRead = true; }, 3},
        {"port hangs up", [](hvn::test::ScriptedSerial &s) { s.HangUp = true; }, 3},
    };
    // Each Version call sends one request; the failure is set before the third request, so the
    // write and query cases stop at 2 requests sent and the read and hang-up cases at 3.
    for (const Case &c : cases) {
        LoopFixture fx;
        int versionCalls = 0;
        fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t, std::int32_t) {
            if (++versionCalls == 3)
                c.Fail(*fx.Serial);
            return bus.Request(40987, 1, 4);
        });
        fx.Form->OpenPortClick();
        EXPECT_EQ(versionCalls, 3) << c.What;
        EXPECT_FALSE(fx.Form->connected()) << c.What;
        EXPECT_EQ(fx.Serial->Closes, 1) << c.What;
        EXPECT_EQ(fx.requests().size(), c.Sent) << c.What;
        EXPECT_EQ(fx.Form->statusText(4), QStringLiteral("COM Close")) << c.What;
        // A transport failure ends the loop and closes the port without raising the count of
        // missing replies.
        EXPECT_EQ(fx.Form->Bus.NoReplyCount, 0) << c.What;
    }
}

TEST(PollLoop, DisplayOptionsInStatusPanelEight) {
    struct Case {
        int sign;
        int cosPhi;
        int lock;
        const char *text;
    };
    // A sign option other than 0 and 1 reads as 1, as the reactive panels take it.
    for (const Case c : {Case{0, 0, 0, "Ind+ 1% , Unlock"}, Case{1, 1, 1, "Ind- 0.1% , Lock"},
                         Case{2, 1, 0, "Ind- 0.1% , Unlock"}, Case{-1, 0, 0, "Ind- 1% , Unlock"},
                         Case{7, 0, 1, "Ind- 1% , Lock"}, Case{0, 7, 1, "Ind+  , Lock"}}) {
        LoopFixture fx;
        fx.Form->MonitorOptions.ReactiveSign = c.sign;
        fx.Form->MonitorOptions.CosPhiSet = c.cosPhi;
        fx.Form->MonitorOptions.WritePermissionLocked = static_cast<std::uint8_t>(c.lock);
        std::vector<Call> calls;
        // Closing in the second pass guarantees one complete pass updated status panel 8.
        recordAll(*fx.Form, calls, [&](int pass) {
            if (pass == 2)
                fx.Form->ClosePortClick();
        });
        fx.Form->OpenPortClick();
        EXPECT_EQ(fx.Form->statusText(8), c.text) << "sign " << c.sign;
    }
}

// The difference must be exactly 10 between the first and second Version calls, not at least 10,
// and no request goes out.
TEST(PollLoop, PassWithNoPanelShownIsMessagesAndTenMilliseconds) {
    LoopFixture fx;
    qint64 start = 0;
    qint64 second = 0;
    int passes = 0;
    fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        ++passes;
        if (passes == 1)
            start = fx.Clock.nowMs();
        if (passes == 2) {
            second = fx.Clock.nowMs();
            fx.Form->ClosePortClick();
        }
        return 0;
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(second - start, 10);
    EXPECT_TRUE(fx.requests().empty());
}

// With TCP chosen and no host, connecting stops before any item runs, the transport stays TCP, the
// socket under 255 is removed and the serial port is never opened.
TEST(Connect, TcpWithoutAddressEndsAtTheKeepAliveAndCleansUp) {
    LoopFixture fx;
    int itemCalls = 0;
    fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &, std::uint8_t, std::int32_t) {
        ++itemCalls;
        return 0;
    });
    fx.Form->Radio_ComWifi->setChecked(true);
    fx.Form->Bus.TcpHost.clear();
    fx.Form->OpenPortClick();
    EXPECT_EQ(itemCalls, 0);
    EXPECT_EQ(fx.Form->Bus.TransportMode, hvn::TransportTcp);
    EXPECT_FALSE(fx.Form->connected());
    EXPECT_FALSE(fx.Form->Bus.Client.HasSocket(255));
    EXPECT_EQ(fx.Serial->Opens, 0);
}

// A failed open must leave Connect enabled and Close disabled so the user can try again.
TEST(Connect, SerialPortThatDoesNotOpenGoesBackToDisconnected) {
    LoopFixture fx;
    fx.Serial->FailOpen = true;
    int itemCalls = 0;
    fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &, std::uint8_t, std::int32_t) {
        ++itemCalls;
        return 0;
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(itemCalls, 0);
    EXPECT_FALSE(fx.Form->connected());
    EXPECT_TRUE(fx.Form->OpenPort->isEnabled());
    EXPECT_FALSE(fx.Form->ClosePortButton->isEnabled());
}

// Stale counters, a queued command and slave 120 are set before connecting; the first item must
// see them reset, with slave 5 selected and the port set to 19200 bits per second.
TEST(Connect, ConnectResetsCountersAndSelectsTheFirstDevice) {
    LoopFixture fx;
    fx.Form->Bus.TxCount = 50;
    fx.Form->Bus.ErrorCount = 3;
    fx.Form->Bus.PendingCommand.Command = 6;
    fx.Form->Bus.CurrentSlaveId = 120;
    int seenTx = -1;
    int seenSlave = -1;
    int seenCommand = -1;
    int seenBps = -1;
    fx.Form->RegisterPollItem(PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        seenTx = bus.TxCount;
        seenSlave = bus.CurrentSlaveId;
        seenCommand = bus.PendingCommand.Command;
        seenBps = fx.Serial->Speeds.back();
        fx.Form->ClosePortClick();
        return 0;
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(seenTx, 0);
    EXPECT_EQ(seenSlave, 5);
    EXPECT_EQ(seenCommand, 0);
    EXPECT_EQ(fx.Form->Bus.NoConnectionCount, -1);
    EXPECT_EQ(seenBps, 19200);
}
