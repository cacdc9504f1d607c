// The command runner: the write lock, plain writes, the fan-out to every listed device, the clock
// synchronisation and the entries other folders register.
#include "tests/mainwindow/loop_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

using hvn::PendingCommandRecord;
using hvn::test::LoopFixture;
using hvn::test::SentRequest;
namespace C = hvn::PendingCommandCode;

namespace {

// A serial connection without a running loop: the runner is called directly.
void openSerial(LoopFixture &fx) {
    ASSERT_EQ(fx.Form->Bus.OpenSerial(QStringLiteral("/dev/scripted")), 0);
    fx.Form->Bus.TransportMode = hvn::TransportSerial;
    fx.Form->ConnectionOpen = true;
    fx.Form->ExeSelectInv(0);
}

// Hands the command to the bus and calls the runner directly, returning whatever the runner
// returns; no poll loop is involved, so each test sees only the writes this one call made.
int run(LoopFixture &fx, PendingCommandRecord cmd) {
    fx.Form->Bus.PendingCommand = cmd;
    return fx.Form->RunPendingCommand();
}

// Zeroes only the send time of each request, so whole vectors can be compared against expected
// lists without depending on the scripted clock; the vector is taken by value and returned
// changed.
std::vector<SentRequest> plain(std::vector<SentRequest> v) {
    for (SentRequest &r : v)
        r.AtMs = 0;
    return v;
}

} // namespace

// With the write lock set and design mode off, each of the four write codes must log the denial
// and send nothing; the last case turns design mode on, and the same register write then goes out
// with no denial message.
TEST(CommandRunner, WriteLockRefusesEveryWriteOutsideDesignMode) {
    struct Case {
        int command;
        int designMode;
        bool refused;
    };
    for (const Case c :
         {Case{C::WriteRegister, 0, true}, Case{C::WriteCoil, 0, true}, Case{C::WriteRegisterPair, 0, true},
          Case{C::ConstVoltOn, 0, true}, Case{C::WriteRegister, 1, false}}) {
        LoopFixture fx;
        openSerial(fx);
        fx.Form->MonitorOptions.WritePermissionLocked = 1;
        fx.Form->DesignModeActive = static_cast<std::uint8_t>(c.designMode);
        // The runner reports 0 whether the write is refused or sent, so a refusal shows only in
        // the message and the empty write list.
        EXPECT_EQ(run(fx, {100, 1, 2, c.command}), 0);
        EXPECT_EQ(fx.Scripted.Messages.contains("Lock: Permission denied"), c.refused) << c.command;
        EXPECT_EQ(fx.writes().empty(), c.refused) << c.command;
    }
}

// Pass one posts a locked register write; by pass two the command must already be cleared, and the
// clock sync clicked there must still run; pass three closes the port, ending the loop.
TEST(CommandRunner, LockedCommandIsDroppedAfterThePassAndScanAndClockStillRun) {
    LoopFixture fx;
    fx.Form->MonitorOptions.WritePermissionLocked = 1;
    int pass = 0;
    fx.Form->RegisterPollItem(hvn::PollSlot::RPR_OVGR,
                              [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
                                  // The call with stop set returns 1 at once, so the closing call
                                  // is not counted as a pass.
                                  if (stop)
                                      return 1;
                                  ++pass;
                                  if (pass == 1)
                                      bus.PendingCommand = {44, 1, 0, C::WriteRegister};
                                  if (pass == 2) {
                                      EXPECT_EQ(bus.PendingCommand.Command, 0);
                                      fx.Form->Image_SyncClockClick();
                                  }
                                  if (pass == 3)
                                      fx.Form->ClosePortClick();
                                  return 0;
                              });
    fx.Form->OpenPortClick();
    EXPECT_EQ(fx.Scripted.Messages.count("Lock: Permission denied"), 1);
    EXPECT_TRUE(fx.Scripted.Messages.contains("Sync Clock Done"));
    // Only the clock writes went out: two rounds to each of the three devices.
    const auto w = fx.writes();
    // Twelve writes are required; the loop below only checks that each one targets register 784 or
    // 785.
    ASSERT_EQ(w.size(), 12u);
    for (const SentRequest &r : w)
        EXPECT_TRUE(r.Address == 784 || r.Address == 785);
}

// Every single write goes to slave 5, the device openSerial selects; coils use function 5 and
// registers function 6, following Modbus.
TEST(CommandRunner, SingleWritesGoToTheSelectedDevice) {
    struct Case {
        const char *name;
        PendingCommandRecord cmd;
        std::vector<SentRequest> sent;
    };
    // Worked values: a coil value of 1 becomes 0xFF00 and 0 stays 0; register value -2 goes out as
    // its 16-bit form 0xFFFE; a string number at 822 is followed by coil 24693 set to 0; a pair
    // writes its two words to 48000 and 48001; code 77 sends nothing.
    const std::vector<Case> cases = {
        {"coil on", {24600, 1, 0, C::WriteCoil}, {{0, 5, 5, 24600, 0xFF00, 0}}},
        {"coil off", {24600, 0, 0, C::WriteCoil}, {{0, 5, 5, 24600, 0, 0}}},
        {"register", {33595, -2, 0, C::WriteRegister}, {{0, 5, 6, 33595, 0xFFFE, 0}}},
        {"string number", {822, 3, 0, C::WriteRegister}, {{0, 5, 6, 822, 3, 0}, {0, 5, 5, 24693, 0, 0}}},
        {"pair", {48000, 10, 20, C::WriteRegisterPair}, {{0, 5, 6, 48000, 10, 0}, {0, 5, 6, 48001, 20, 0}}},
        {"constant voltage", {0, 0, 0, C::ConstVoltOn}, {{0, 5, 6, 824, 0, 0}, {0, 5, 6, 825, 1024, 0}}},
        {"single only", {52000, 9, 0, C::WriteRegisterSingleOnly}, {{0, 5, 6, 52000, 9, 0}}},
        {"unknown code", {100, 1, 0, 77}, {}},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        openSerial(fx);
        EXPECT_EQ(run(fx, c.cmd), 0) << c.name;
        EXPECT_EQ(plain(fx.writes()), c.sent) << c.name;
        // Even the unknown code leaves the pending command cleared, so an unmatched code cannot
        // repeat on later passes.
        EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0) << c.name;
    }
}

// The three listed devices, 5, 7 and 120, must each get the same requests at their own rates, in
// list order; afterwards the selected device and its rate must be back.
TEST(CommandRunner, BroadcastGoesToEveryListedDeviceAtItsBaudRateAndRestoresTheSelection) {
    struct Case {
        const char *name;
        PendingCommandRecord cmd;
        std::vector<SentRequest> perDevice; // slave filled in per device
    };
    const std::vector<Case> cases = {
        {"coil", {24600, 1, 0, C::WriteCoil}, {{0, 0, 5, 24600, 0xFF00, 0}}},
        {"register", {33595, 77, 0, C::WriteRegister}, {{0, 0, 6, 33595, 77, 0}}},
        {"string number", {822, 2, 0, C::WriteRegister}, {{0, 0, 6, 822, 2, 0}, {0, 0, 5, 24693, 0, 0}}},
    };
    const int ids[3] = {5, 7, 120};
    const int bps[3] = {19200, 9600, 38400};
    for (const Case &c : cases) {
        LoopFixture fx;
        openSerial(fx);
        fx.Form->Radio_CmdBroadcast->setChecked(true);
        // Select the second device, so the restore is visible.
        fx.Form->Bus.CurrentSlaveId = 7;
        // Baud code 1 is the rate the restore is checked against: the final port speed must be
        // 9600.
        fx.Form->Bus.SetBaudCode(1);
        const qint64 posted = fx.Clock.nowMs();
        EXPECT_EQ(run(fx, c.cmd), 0) << c.name;

        std::vector<SentRequest> expected;
        for (int d = 0; d < 3; ++d)
            for (SentRequest r : c.perDevice) {
                r.Slave = ids[d];
                expected.push_back(r);
            }
        const auto w = fx.writes();
        EXPECT_EQ(plain(w), expected) << c.name;
        for (std::size_t i = 0; i < w.size(); ++i)
            EXPECT_EQ(w[i].Bps, bps[i / c.perDevice.size()]) << c.name << " write " << i;
        if (c.cmd.Command == C::WriteCoil) {
            ASSERT_FALSE(w.empty());
            // Only the coil case is checked for the delay: its first write must leave at least 500
            // ms after the post time.
            EXPECT_GE(w.front().AtMs - posted, 500) << "the pause comes before the fan-out";
        }
        EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 7) << c.name;
        EXPECT_EQ(fx.Serial->Speeds.back(), 9600) << c.name;
        EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0) << c.name;
    }
}

// A write marked single-only sends nothing when broadcast is chosen, and is still cleared from the
// bus.
TEST(CommandRunner, SingleOnlyWriteIsDroppedWithBroadcast) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->Radio_CmdBroadcast->setChecked(true);
    EXPECT_EQ(run(fx, {52000, 9, 0, C::WriteRegisterSingleOnly}), 0);
    EXPECT_TRUE(fx.writes().empty());
    EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0);
}

// With no listed devices nothing is sent, and the selection openSerial made, device 5, is still in
// place.
TEST(CommandRunner, FanOutWithEmptyListOnlyRestoresTheSelection) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->DeviceList.Count = 0;
    fx.Form->Radio_CmdBroadcast->setChecked(true);
    EXPECT_EQ(run(fx, {100, 1, 0, C::WriteRegister}), 0);
    EXPECT_TRUE(fx.writes().empty());
    EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 5);
}

// A registered entry that returns 0 lets the loop reach a second pass, where the port is closed;
// one that returns 1 ends the loop after the first pass. Either way it runs once and the
// connection ends.
TEST(CommandRunner, RegisteredEntriesRunAndTheirFailureEndsTheLoop) {
    struct Case {
        int result;
    };
    for (const Case c : {Case{0}, Case{1}}) {
        LoopFixture fx;
        int runs = 0;
        // The entry counts its runs and returns the case's result, standing in for another
        // folder's command.
        fx.Form->RegisterCommand(C::GridUnlock, [&] {
            ++runs;
            return c.result;
        });
        int pass = 0;
        fx.Form->RegisterPollItem(hvn::PollSlot::Version,
                                  [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
                                      if (stop)
                                          return 1;
                                      if (++pass == 1)
                                          bus.PendingCommand.Command = C::GridUnlock;
                                      else
                                          fx.Form->ClosePortClick();
                                      return 0;
                                  });
        fx.Form->OpenPortClick();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(pass, c.result == 1 ? 1 : 2) << "a failure ends the loop before the next pass";
        EXPECT_FALSE(fx.Form->connected());
        // Taken when it started, whatever its outcome.
        EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0);
    }
}

// The writes of the registers named, in order.
std::vector<SentRequest> writesOf(const LoopFixture &fx, std::set<int> addresses) {
    std::vector<SentRequest> out;
    // Keeps the writes to the given addresses in their sent order, with send times zeroed through
    // plain.
    for (const SentRequest &r : fx.writes())
        if (addresses.count(r.Address))
            out.push_back(r);
    return plain(out);
}

// A combo choice made while a typed register write waits for its echo must not be lost: it must be
// pending after pass one and sent in pass two, after the typed write.
TEST(CommandRunner, AControlChangedWhileAWriteWaitsForItsEchoIsWrittenInTheNextPass) {
    LoopFixture fx;
    auto *numbers = fx.Form->findChild<QComboBox *>(QStringLiteral("Combo_StringNumSet"));
    auto *dcInjTime = fx.Form->findChild<QLineEdit *>(QStringLiteral("Edit_DcInjTime"));
    ASSERT_NE(numbers, nullptr);
    ASSERT_NE(dcInjTime, nullptr);
    // The combo needs at least one item, because the choice below activates index 0.
    if (numbers->count() == 0)
        numbers->addItem(QStringLiteral("1"));
    // The choice's panel shown: the device's string count is read before the choice can be taken.
    fx.Form->panel(QStringLiteral("Group_StringNumSet"))->setHidden(false);
    // The string number is chosen while the typed write waits for its echo.
    const auto answer = fx.Serial->OnWrite;
    bool chosen = false;
    // Wraps the scripted answer so the choice happens during the write's round trip, after the
    // reply for that frame is queued.
    fx.Serial->OnWrite = [&](hvn::test::ScriptedSerial &s, const QByteArray &frame) {
        answer(s, frame);
        // An 8-byte frame whose second byte is 6 is a Modbus RTU single-register write; chosen
        // makes the activation happen only once.
        if (!chosen && frame.size() == 8 && frame[1] == 6) {
            chosen = true;
            emit numbers->activated(0);
        }
    };
    int pass = 0;
    int slotAfterFirstPass = -1;
    fx.Form->RegisterPollItem(hvn::PollSlot::RPR_OVGR,
                              [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
                                  if (stop)
                                      return 1;
                                  ++pass;
                                  if (pass == 1) {
                                      // Typing 1.5 must produce a write of 15 to register 33577,
                                      // as the final check expects.
                                      dcInjTime->setText(QStringLiteral("1.5"));
                                      emit dcInjTime->returnPressed();
                                  }
                                  if (pass == 2)
                                      slotAfterFirstPass = bus.PendingCommand.Address;
                                  if (pass == 3)
                                      fx.Form->ClosePortClick();
                                  return 0;
                              });
    fx.Form->OpenPortClick();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(slotAfterFirstPass, 822) << "the string number waits for the next pass";
    const int id = fx.Form->Bus.CurrentSlaveId;
    // Cast to 16 bits, because the expected write value is a register word.
    const int perString = static_cast<std::uint16_t>(fx.Form->StringCount);
    EXPECT_EQ(writesOf(fx, {33577, 822, 24693}),
              (std::vector<SentRequest>{
                  {0, id, 6, 33577, 15, 0}, {0, id, 6, 822, perString, 0}, {0, id, 5, 24693, 0, 0}}));
}

// The coil broadcast pauses before its fan-out; a register write posted 100 ms into that pause
// must neither replace nor cut short the coil's three writes, and must stay pending for the next
// run.
TEST(CommandRunner, ABroadcastCoilKeepsItsFanOutWhenAnotherControlPostsDuringItsPause) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->Radio_CmdBroadcast->setChecked(true);
    fx.Form->Bus.PendingCommand = {24600, 1, 0, C::WriteCoil};
    fx.Clock.at(fx.Clock.nowMs() + 100, [&] {
        fx.Form->Bus.PostCommand(C::WriteRegister, hvn::CommandWords{33595, 77});
    });
    EXPECT_EQ(fx.Form->RunPendingCommand(), 0);
    EXPECT_EQ(plain(fx.writes()),
              (std::vector<SentRequest>{
                  {0, 5, 5, 24600, 0xFF00, 0}, {0, 7, 5, 24600, 0xFF00, 0}, {0, 120, 5, 24600, 0xFF00, 0}}));
    EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, C::WriteRegister);
    EXPECT_EQ(fx.Form->Bus.PendingCommand.Address, 33595);

    // Clears the recorded writes so the second run is checked on its own.
    fx.Serial->Writes.clear();
    EXPECT_EQ(fx.Form->RunPendingCommand(), 0);
    // Broadcast is still chosen, so the queued register write also goes to all three devices.
    EXPECT_EQ(plain(fx.writes()),
              (std::vector<SentRequest>{
                  {0, 5, 6, 33595, 77, 0}, {0, 7, 6, 33595, 77, 0}, {0, 120, 6, 33595, 77, 0}}));
}

// The sync label turns red on the click and green only when every listed device answered; a silent
// device, an empty list or the radio transport each give exactly one Fail message.
TEST(CommandRunner, ClockSyncReportsDoneOnlyWhenEveryDeviceTookIt) {
    struct Case {
        const char *name;
        int transport;
        std::set<int> silent;
        int deviceCount;
        QStringList messages;
        bool green;
    };
    const std::vector<Case> cases = {
        {"all serial devices", hvn::TransportSerial, {}, 3, {"Sync Clock Done"}, true},
        {"one silent", hvn::TransportSerial, {7}, 3, {"Sync Clock Fail"}, false},
        {"no listed device", hvn::TransportSerial, {}, 0, {"Sync Clock Fail"}, false},
        {"radio sends nothing", hvn::TransportRadio, {}, 3, {"Sync Clock Fail"}, false},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        openSerial(fx);
        fx.Form->DeviceList.Count = c.deviceCount;
        fx.Form->Bus.TransportMode = c.transport;
        // Devices in this set give no answer; here device 7 alone stays quiet.
        fx.Silent = c.silent;
        fx.Form->Image_SyncClockClick();
        EXPECT_EQ(hvn::GetValueColour(fx.Form->Label_SyncClock), hvn::ValueColour::Red);
        EXPECT_EQ(fx.Form->RunPendingCommand(), 0);
        EXPECT_EQ(fx.Scripted.Messages, c.messages) << c.name;
        EXPECT_EQ(hvn::GetValueColour(fx.Form->Label_SyncClock) == hvn::ValueColour::Green, c.green)
            << c.name;
        EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0) << c.name;
        if (c.transport == hvn::TransportRadio) {
            EXPECT_TRUE(fx.writes().empty()) << c.name;
        } else {
            // Over serial the fan-out must end with device 5 selected again, as openSerial left
            // it.
            EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 5) << c.name;
        }
    }
}

// Over the radio transport every device is visited at 38400, whatever rate it is listed with, and
// the line stays at 38400 afterwards.
TEST(CommandRunner, FanOutKeepsTheRadioLineAt38400) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->Bus.TransportMode = hvn::TransportRadio;
    fx.Form->Bus.SetBaudCode(3);
    std::vector<std::pair<int, int>> seen; // slave, bits per second
    fx.Form->FanOut(
        [&] {
            seen.emplace_back(fx.Form->Bus.CurrentSlaveId, fx.Form->Bus.Port.BaudRate);
            return 0;
        },
        false);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 38400}, {7, 38400}, {120, 38400}}));
    EXPECT_EQ(fx.Form->Bus.Port.BaudRate, 38400);
}

TEST(CommandRunner, FanOutThatStopsAtAFailureStillRestoresTheSelection) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->Bus.CurrentSlaveId = 7;
    fx.Form->Bus.SetBaudCode(1);
    int calls = 0;
    // With true as the second argument the fan-out returns the first failure's 1 and makes no
    // further calls, yet the selection of device 7 at 9600 is still restored.
    EXPECT_EQ(fx.Form->FanOut([&] { return ++calls == 1 ? 1 : 0; }, true), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 7);
    EXPECT_EQ(fx.Form->Bus.Port.BaudRate, 9600);
}

// Over TCP, choosing the second listed device leaves the slave id at 255.
TEST(DeviceSelection, OverTcpEveryRequestStaysWithTheModule) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->Bus.TransportMode = hvn::TransportTcp;
    fx.Form->Bus.CurrentSlaveId = 255;
    fx.Form->ExeSelectInv(1);
    EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 255);
}

// The port is left open with no loop running; the stop button must still close it, re-enable the
// open button and raise StopFlag.
TEST(Disconnect, PortHandedOverWithoutALoopIsClosedByTheStopButton) {
    LoopFixture fx;
    openSerial(fx);
    fx.Form->ConnectionOpen = true; // connected; the loop ended and left the port to a page
    fx.Form->ClosePortButton->setEnabled(true);
    fx.Form->ClosePortClick();
    EXPECT_FALSE(fx.Form->Bus.Port.IsOpen());
    EXPECT_TRUE(fx.Form->OpenPort->isEnabled());
    EXPECT_EQ(fx.Form->StopFlag, 1);
}

// Inside a poll item, while a page has the loop ending and the port kept open, the scan click must
// send no probe and must instead leave ScanIds pending on the bus.
TEST(IdScan, ClickWhileALoopIsEndingForAPageIsQueuedNotRunInsideIt) {
    LoopFixture fx;
    std::size_t sentBeforeClick = 0, sentAfterClick = 0;
    int queued = 0;
    fx.Form->RegisterPollItem(hvn::PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        // A page takes the port: the loop is told to end and keep it open; the scan button is pressed.
        fx.Form->KeepPortOpen = 1;
        fx.Form->StopFlag = 1;
        sentBeforeClick = fx.Serial->Writes.size();
        fx.Form->Btn_ScanIDClick();
        sentAfterClick = fx.Serial->Writes.size();
        queued = bus.PendingCommand.Command;
        // Returning 1 ends this item's pass, so the loop ends with the scan still pending.
        return 1;
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(sentAfterClick, sentBeforeClick) << "no probe went out inside the running item";
    EXPECT_EQ(queued, C::ScanIds);
}
