// The named command sequences, run through the queued command and the window's command runner against
// simulated devices on virtual time: the requests sent, the pauses between them, what the devices hold
// afterwards and the messages shown.
#include "link/device_words.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/dry_contact_test.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sequence_registers.h"
#include "sim/sim_chain.h"
#include "tests/support/delayed_device.h"
#include "tests/support/sim_serial_link.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

// One Modbus request as it left the port.
struct Req {
    // The slave ID from the frame's first byte. expectSteps and expectSent check it against the
    // device the steps were meant for, because operator== leaves it out.
    int Slave = 0;
    int Function = 0;
    int Address = 0; // counted from 1
    // Bytes 4 and 5 of the frame, high byte first. For a function 5 or 6 write this is the word
    // written: On (0xFF00) when a coil is set. For a function 3 or 4 read it is the word count, so
    // a one-word read appears as value 1 in the step lists.
    int Value = 0;
    // Virtual-clock time at which the write left the port. Only expectSteps compares these times.
    qint64 AtMs = 0;
};

// One request a sequence must send, and the pause it must keep before the next one. The last
// step's PauseAfterMs is never checked, since no request follows it.
struct Step {
    int Function;
    int Address;
    int Value;
    int PauseAfterMs;
};

// Matches function, address and value only. Slave and time are checked separately by the callers,
// so a step list can be reused for either device.
bool operator==(const Req &r, const Step &s) {
    return r.Function == s.Function && r.Address == s.Address && r.Value == s.Value;
}

// Lets a failing EXPECT print the request with its slave and time.
std::ostream &operator<<(std::ostream &os, const Req &r) {
    return os << "{id " << r.Slave << " fn " << r.Function << " @" << r.Address << " = " << r.Value << " t"
              << r.AtMs << "}";
}

// Two simulated devices, IDs 1 and 2, share one simulated serial line. The window is opened on
// that line, marked connected and lists both devices, with device 1 selected. Everything runs on a
// virtual clock, so pause lengths compare exactly.
class SequencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each device gets the registers the sequences touch before it joins the chain. Tests
        // later reach device state through the chain, by ID or by list position.
        for (int id : {1, 2}) {
            sim::SimDevice d(id, 3);
            sim::addSequenceRegisters(d);
            chain.addDevice(d);
        }
        form = std::make_unique<TForm_Main>(dir.path());
        // The backend must be the simulated line before OpenSerial, so the open and every later
        // request reach the chain.
        form->Bus.Port.Backend = link.Serial;
        // OpenSerial reports success as 0. Nothing else in SetUp can work on a closed port.
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.SetBaudCode(3);
        // The selected device: sequences that do not walk the list go only here.
        form->Bus.CurrentSlaveId = 1;
        form->ConnectionOpen = true; // connected: controls queue their writes
        // FoundIds and BaudCodeById are indexed by the slave ID itself. DeviceList arrays are
        // indexed by position in the list, which is why the two are filled separately.
        for (int id : {1, 2}) {
            form->Bus.FoundIds[static_cast<std::size_t>(id)] = id;
            form->Bus.BaudCodeById[static_cast<std::size_t>(id)] = 3;
        }
        form->DeviceList.Count = 2;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.Ids[1] = 2;
        form->DeviceList.BaudCodes[0] = 3;
        form->DeviceList.BaudCodes[1] = 3;
        // Single sending is the starting mode. Tests that want every listed device check
        // Radio_CmdBroadcast instead.
        form->Radio_SendSingle->setChecked(true);
        // Measured only after the port is open and the baud code set, since the exchange time
        // depends on both. expectSteps subtracts it from every gap.
        exchangeMs = measureExchange();
        ASSERT_GE(exchangeMs, 30); // the wait before every request
    }

    // Loads the pending command slot the way a control posts one, then runs the window's runner.
    // The writes are cleared first, so sent() afterwards holds only this command's requests. The
    // result is 1 where a transport failure ends the loop and 0 otherwise.
    int run(int code, int value = 0, int address = 0) {
        link.Serial->Writes.clear();
        form->Bus.PendingCommand.Address = address;
        // Stored as a signed 16-bit word. A typed -2 therefore goes out as 0xFFFE, as the lifetime
        // energy test expects.
        form->Bus.PendingCommand.Value = static_cast<std::int16_t>(value);
        // The command code is set last, after its address and value are in place.
        form->Bus.PendingCommand.Command = code;
        // A string switch's click collects its bit in the slot.
        if (code == C::ToggleStringSwitch)
            form->Bus.PendingCommand.collectStringToggle(value, -1);
        return form->RunPendingCommand();
    }

    // Decodes the port's writes into requests. Only 8-byte frames are kept, which is the length of
    // a Modbus RTU request for functions 3 to 6; longer frames are skipped.
    std::vector<Req> sent() const {
        std::vector<Req> out;
        for (const auto &w : link.Serial->Writes) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
            if (w.bytes.size() != 8)
                continue;
            // The wire address is counted from 0 and Req counts from 1. A frame addressing 0x031C
            // (796) is listed as 797.
            out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5], w.atMs});
        }
        return out;
    }

    // Fails unless exactly these requests went out, each pause standing between its request and the next:
    // every gap is one exchange (measured on a plain pair of writes) plus the pause.
    void expectSteps(const std::vector<Step> &steps, int slave = 1) {
        // With a measured exchange of 40 ms, for example, a step with PauseAfterMs 500 needs the
        // next request exactly 540 ms after it.
        const std::vector<Req> reqs = sent();
        // Stops the test here, so the loop never indexes past the shorter list.
        ASSERT_EQ(reqs.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(reqs[i] == steps[i]) << "request " << i << ": " << reqs[i];
            EXPECT_EQ(reqs[i].Slave, slave) << "request " << i;
            if (i + 1 < steps.size()) {
                EXPECT_EQ(reqs[i + 1].AtMs - reqs[i].AtMs, exchangeMs + steps[i].PauseAfterMs)
                    << "after " << i;
            }
        }
    }

    // Fails unless exactly these requests went to that device, in this order (times not compared).
    void expectSent(const std::vector<Step> &steps, int slave = 1) {
        // Called with an empty list, this asserts that nothing went out at all.
        const std::vector<Req> reqs = sent();
        ASSERT_EQ(reqs.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(reqs[i] == steps[i]) << "request " << i << ": " << reqs[i];
            EXPECT_EQ(reqs[i].Slave, slave) << "request " << i;
        }
    }

    // The time from one request to the next when nothing waits between them.
    qint64 measureExchange() {
        link.Serial->Writes.clear();
        // Two writes of 0 to register 797 with nothing between them. The gap between their send
        // times is the bare cost of one exchange, including the wait before each request.
        form->Bus.Request(797, 0, 6);
        form->Bus.Request(797, 0, 6);
        const qint64 ms = sent().at(1).AtMs - sent().at(0).AtMs;
        // Cleared again, so the measuring writes never show up in a test's first sent().
        link.Serial->Writes.clear();
        return ms;
    }

    // Returns the form's widget of that object name. If there is none, it creates one parented to
    // the form, so the command code's own lookup by name finds it and the form owns it.
    template <class W> W *control(const char *name) {
        if (auto *w = form->findChild<W *>(QLatin1String(name)))
            return w;
        auto *w = new W(form.get());
        w->setObjectName(QLatin1String(name));
        return w;
    }

    // A register the simulated device does not hold reads as a marker word, so a missing register
    // fails any comparison with a real value.
    std::uint16_t holding(int id, int reg) const { return chain.holding(id, reg).value_or(0xDEAD); }

    // Runs then once count more requests have gone to the devices (-1: no longer).
    void afterWrites(int count, std::function<void()> then) {
        // Keeps the link's own answering callback from the first call on. Every later wrapper
        // forwards to that one rather than to an earlier wrapper, so wrappers never stack.
        if (!Forward)
            Forward = link.Serial->OnWrite;
        // Called with -1 after a case, this puts the plain answering back. The tests pair each
        // afterWrites with such a call.
        if (count < 0) {
            link.Serial->OnWrite = Forward;
            return;
        }
        // The counter lives in shared storage, so every copy of the callback counts down the same
        // number.
        auto left = std::make_shared<int>(count);
        const auto act = [then] { then(); };
        // A count of 0 acts before any request, as in "link lost at the backup read". The counter
        // then goes below zero and never reaches 0 again.
        if (count == 0)
            act();
        link.Serial->OnWrite = [this, left, act](test::ScriptedSerial &port, const QByteArray &bytes) {
            // The device answers first and the action runs after. An action therefore affects only
            // later requests: afterWrites(2, …) changes the third request onward, never the
            // second.
            Forward(port, bytes);
            // Fires once, on the request that brings the count to zero.
            if (--*left == 0)
                act();
        };
    }
    std::function<void(test::ScriptedSerial &, const QByteArray &)> Forward;

    // Members are destroyed in reverse order, so form goes first while the link, chain, dialogs
    // and scoped clock it used still exist.
    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs dlg;
    ScopedDialogs useDialogs{dlg};
    QTemporaryDir dir;
    sim::SimChain chain;
    test::SimSerialLink link{chain};
    std::unique_ptr<TForm_Main> form;
    qint64 exchangeMs = 0;
};

// Modbus function codes: 5 writes one coil, 6 writes one register. 0xFF00 is the Modbus word for
// switching a coil on.
constexpr int Coil = 5;
constexpr int Reg = 6;
constexpr int On = 0xFF00;

// Five coil writes 500 ms apart, then four register writes, then twenty pairs. In all, 9 + 2 × 20
// = 49 requests with no pause after the coils.
std::vector<Step> clearCloudSteps() {
    std::vector<Step> s{
        {Coil, 24628, On, 500}, {Coil, 24629, On, 500},          {Coil, 24624, On, 500},
        {Coil, 24597, On, 500}, {Coil, 24643, On, 500},          {Reg, 60416, 512, 0},
        {Reg, 60416, 1024, 0},  {Reg, 60566, CloudClearWord, 0}, {Reg, 60567, KeepAliveWord, 0}};
    // Pair i writes i to 60566 and then 0 to 60567, for i from 0 to 19. The last pair leaves 60567
    // at 0, which the first test checks.
    for (int i = 0; i < 20; ++i) {
        s.push_back({Reg, 60566, i, 0});
        s.push_back({Reg, 60567, 0, 0});
    }
    return s;
}

// Writes 2500 to 33595, then packs PowerLimitModelName two characters to a word, high byte first,
// into 44032 to 44035, then clears 44036 to 44039. Characters n[0] and n[1] become (n[0] << 8) |
// n[1]. There are 200 ms pauses up to the last name word.
std::vector<Step> powerLimitSteps() {
    std::vector<Step> s{{Reg, 33595, 2500, 200}};
    const auto &n = PowerLimitModelName;
    for (int k = 0; k < 4; ++k)
        s.push_back({Reg, 44032 + k, (n[2 * k] << 8) | n[2 * k + 1], 200});
    // These four zeros are why holding(1, 44039) reads 0 after the cases.
    for (int k = 0; k < 4; ++k)
        s.push_back({Reg, 44036 + k, 0, 0});
    return s;
}

TEST_F(SequencesTest, FactorySequencesSendTheirStepsWithTheirPausesAndShowNothing) {
    const struct {
        int Code;
        std::vector<Step> Steps;
    } cases[] = {
        {C::EnergyReset, {{Coil, 24628, On, 500}, {Coil, 24629, On, 0}}},
        {C::ClearCloudRegister, clearCloudSteps()},
        {C::PowerLimit2500, powerLimitSteps()},
        {C::ReturnToDefault, {{Coil, 24597, On, 0}, {Coil, 24645, On, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        // Broadcast is checked, yet expectSteps still requires slave 1 for every request. These
        // sequences reach only the selected device.
        form->Radio_CmdBroadcast->setChecked(true); // these go to the selected device only
        EXPECT_EQ(run(c.Code), 0);
        expectSteps(c.Steps);
        EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join(QLatin1Char('|')).toStdString();
        // The runner takes the command out of the slot, so it does not run again on the next pass.
        EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
    }
    // ReturnToDefault's last coil reached device 1 and not device 2, despite the broadcast radio.
    EXPECT_EQ(chain.coil(1, 24645), true);
    EXPECT_EQ(chain.coil(2, 24645), false);
    EXPECT_EQ(holding(1, 44039), 0);
    EXPECT_EQ(holding(1, 60567), 0);
}

TEST_F(SequencesTest, FactorySequenceStopsAtItsFirstFailedStepAndSaysWhich) {
    const struct {
        const char *Name;
        int Code;
        std::function<void(sim::SimChain &)> Spoil;
        int RequestsSent;
        QString Message;
    } cases[] = {
        {"no reply", C::EnergyReset,
         [](sim::SimChain &c) {
             // With this fault the first write gets no reply. One request goes out and the message
             // names 24628.
             c.addFault({sim::FaultKind::NoReply, 1, 1});
         },
         1, "Error - Write 24628"},
        {"exception", C::PowerLimit2500,
         [](sim::SimChain &c) {
             // An exception reply to the first write stops the power limit sequence at 33595,
             // before any name word is sent.
             c.addFault({sim::FaultKind::ExceptionReply, 1, 1, 4});
         },
         1, "Error - Write 33595"},
        {"refused write", C::ClearCloudRegister,
         [](sim::SimChain &c) { c.withDevice(0, [](sim::SimDevice &d) { d.Coils.erase(24624); }); }, 3,
         "Error - Write 24624"},
        {"bad echo", C::ReturnToDefault,
         [](sim::SimChain &c) {
             // A reply with a bad checksum counts as a failed step, like no reply.
             c.addFault({sim::FaultKind::BadCrc, 1, 1});
         },
         1, "Error - Write 24597"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Faults and messages from the previous case are cleared, so each case sees only its own.
        chain.clearFaults();
        dlg.Messages.clear();
        c.Spoil(chain);
        EXPECT_EQ(run(c.Code), 0);
        EXPECT_EQ(sent().size(), static_cast<std::size_t>(c.RequestsSent));
        EXPECT_EQ(dlg.Messages, QStringList{c.Message});
        EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
    }
}

TEST_F(SequencesTest, TransportFailureEndsTheLoopOnlyWhereTheCommandSaysSo) {
    // Every write now fails at the port, before any device sees it.
    link.Serial->FailWrite = true;
    EXPECT_EQ(run(C::ReturnToDefault), 1);
    // The command left the slot when the runner started, so a failed run is not retried on the
    // next pass.
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0) << "taken when it started";
    EXPECT_TRUE(dlg.Messages.isEmpty());

    // The same transport failure ends this sequence with a step error and 0 instead of ending the
    // loop.
    EXPECT_EQ(run(C::EnergyReset), 0);
    EXPECT_EQ(dlg.Messages, QStringList{"Error - Write 24628"});

    // Commands whose transport failure ends the loop with 1.
    for (int code : {C::SetMaxApparentPower, C::StrCurrentEnableDC12, C::DryContactTestOn, C::GainSelect,
                     C::SetJapan3PRunStMode, C::SwitchToNativeProtocol, C::StringGainTest}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run(code), 1);
    }
    // Commands that, on a transport failure, report and return 0.
    for (int code : {C::GridUnlock, C::WriteLifeEnergy, C::BroadcastMaxPower}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run(code), 0);
    }
}

TEST_F(SequencesTest, GridUnlockWritesTheSelectedDeviceOrEveryListedDeviceInTwoRounds) {
    EXPECT_EQ(run(C::GridUnlock), 0);
    // For the selected device only: 25411 first, then 48384 after a 200 ms pause. Device 2 stays
    // untouched.
    expectSteps({{Reg, 25411, 1, 200}, {Reg, 48384, 1, 0}});
    EXPECT_EQ(holding(2, 25411), 0);

    // Device 2 is selected, but broadcast walks the list from its start. Every device gets 25411,
    // then every device gets 48384, in list order.
    form->Bus.CurrentSlaveId = 2;
    form->Radio_CmdBroadcast->setChecked(true);
    EXPECT_EQ(run(C::GridUnlock), 0);
    const std::vector<Req> reqs = sent();
    ASSERT_EQ(reqs.size(), 4u);
    const int order[][2] = {{1, 25411}, {2, 25411}, {1, 48384}, {2, 48384}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reqs[i].Slave, order[i][0]);
        EXPECT_EQ(reqs[i].Address, order[i][1]);
        EXPECT_EQ(reqs[i].Value, 1);
    }
    // Four requests within less than three pauses' worth of time.
    EXPECT_LT(reqs[3].AtMs - reqs[0].AtMs, 3 * 200) << "no pauses between the rounds";
    EXPECT_EQ(form->Bus.CurrentSlaveId, 2) << "the selected device again";
    EXPECT_EQ(holding(2, 48384), 1);
}

TEST_F(SequencesTest, LifetimeEnergyAndSerialNumberWrites) {
    // -2 reaches the first word as 0xFFFE through the signed slot, and the second word is 0.
    EXPECT_EQ(run(C::WriteLifeEnergy, -2), 0);
    expectSteps({{Reg, 44224, 0xFFFE, 0}, {Reg, 44225, 0, 0}});

    auto *edit = control<QLineEdit>("Edit_KeySN");
    // Two characters per word, first character in the high byte: "AB" gives 0x4142. The thirteenth
    // character "G" goes alone as 0x4700, the characters after it are not sent, and the command
    // word follows.
    edit->setText(QStringLiteral("AB12CD34EF56GXYZ"));
    EXPECT_EQ(run(C::WriteSerialNumber), 0);
    expectSteps({{Reg, 24832, 0x4142, 0},
                 {Reg, 24833, 0x3132, 0},
                 {Reg, 24834, 0x4344, 0},
                 {Reg, 24835, 0x3334, 0},
                 {Reg, 24836, 0x4546, 0},
                 {Reg, 24837, 0x3536, 0},
                 {Reg, 24838, 0x4700, 0},
                 {Reg, 24665, SerialNumberCommandWord, 0}});

    // Shortened after it was posted: half a serial number is never written.
    edit->setText(QStringLiteral("AB12CD34EF56"));
    // Twelve characters are fewer than the thirteen the write takes, so no request goes out.
    EXPECT_EQ(run(C::WriteSerialNumber), 0);
    EXPECT_TRUE(sent().empty());

    // A character that does not fit one byte would spill into its neighbour's: nothing is written.
    edit->setText(QString::fromUtf8("AB12CD34EF5€6G"));
    // "€" needs more than one byte. The run writes nothing and only shows the message.
    EXPECT_EQ(run(C::WriteSerialNumber), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(dlg.Messages.contains("Serial number: letters, digits and signs only"));
}

TEST_F(SequencesTest, DryContactTestSavesTheRelayModeFromTheDeviceAndPutsItBack) {
    // Device 1's relay mode is 5 before the test.
    chain.setHolding(1, 52738, 5);
    EXPECT_EQ(run(C::DryContactTestOn), 0);
    // The start reads the mode with one function 3 read, sets the relay to 2, then sets 52742 to
    // 1. The end writes the read 5 back, clears 52742 and writes 0 to 797.
    expectSteps({{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}});
    EXPECT_EQ(run(C::DryContactTestOff), 0);
    expectSteps({{Reg, 52738, 5, 0}, {Reg, 52742, 0, 0}, {Reg, 797, 0, 0}});
    EXPECT_EQ(holding(1, 52738), 5);
    EXPECT_TRUE(dlg.Messages.isEmpty());
}

// A start that fails at any step leaves the relay as it was (or says which mode it had), the buttons idle,
// and "OFF" with nothing to end.
TEST_F(SequencesTest, AFailedDryContactStartLeavesTheRelayAsItWasAndNothingToEnd) {
    // The buttons are found or created by name. The start and end set their enabled state, which
    // each case checks.
    auto *on = control<QPushButton>("Btn_DryContactTest3PON");
    auto *off = control<QPushButton>("Btn_DryContactTest3POFF");
    // From then on, device 1 refuses function 6 writes to reg, until the faults are cleared.
    const auto refuse = [this](int reg) {
        chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, reg, 6});
    };
    const struct {
        const char *What;
        std::function<void()> Arrange;
        int WritesBeforeLinkFails; // -1: the link works
        int Result;
        std::vector<Step> Sent;
        std::uint16_t ModeAfter;
        QStringList Messages;
    } cases[] = {
        {"backup read refused",
         [&] {
             // An exception reply to the mode read leaves nothing saved and nothing written. The
             // relay keeps 5.
             chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 52738, 3});
         },
         -1,
         0,
         {{3, 52738, 1, 0}},
         5,
         {"Error - Read 52738"}},
        {"mode write refused",
         [&] { refuse(52738); },
         -1,
         0,
         {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}},
         5,
         {"Error - Write 52738"}},
        {"test write refused",
         [&] { refuse(52742); },
         -1,
         0,
         {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}, {Reg, 52738, 5, 0}},
         5,
         {"Error - Write 52742"}},
        {"test write and restore refused",
         [&] {
             // The test write is refused, and after the read and the mode write the restore is
             // refused too. The relay stays at 2, and the message gives the mode 5 to put back by
             // hand.
             refuse(52742);
             afterWrites(2, [&] { refuse(52738); });
         },
         -1,
         0,
         {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}, {Reg, 52738, 5, 0}},
         2,
         {"Error - Write 52742", "Error - Write 52738: ID 1 relay 1 mode was 5"}},
        {"link lost at the backup read", [] {}, 0, 1, {}, 5, {}},
        {"link lost at the mode write", [] {}, 1, 1, {{3, 52738, 1, 0}}, 5, {}},
        {"link lost at the test write", [] {}, 2, 1, {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}}, 2, {}},
        {"link lost at the restore",
         [&] { refuse(52742); },
         3,
         1,
         {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}},
         2,
         {"Error - Write 52742"}},
    };
    // Each case starts on a working link, with relay mode 5 and a connection just opened.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        chain.clearFaults();
        chain.setHolding(1, 52738, 5);
        // The backend is set again for each case, so a case always starts on the simulated line.
        form->Bus.Port.Backend = link.Serial;
        link.Serial->FailWrite = false;
        // Tells the test object that a connection opened on the current line before the start is
        // run.
        form->findChild<DryContactTest *>()->ConnectionOpened();
        c.Arrange();
        if (c.WritesBeforeLinkFails >= 0)
            afterWrites(c.WritesBeforeLinkFails, [this] { link.Serial->FailWrite = true; });
        dlg.Messages.clear();
        // The buttons are set as they are before "ON". After any failed start they must be back to
        // this: ON enabled, OFF disabled.
        on->setEnabled(true);
        off->setEnabled(false);
        EXPECT_EQ(run(C::DryContactTestOn), c.Result);
        expectSent(c.Sent);
        EXPECT_EQ(holding(1, 52738), c.ModeAfter);
        EXPECT_EQ(holding(1, 52742), 0) << "not in test mode";
        EXPECT_EQ(dlg.Messages, c.Messages);
        EXPECT_TRUE(on->isEnabled());
        EXPECT_FALSE(off->isEnabled());
        // Plain answering and a working link come back, so that "OFF" shows whether anything was
        // left to end; it must send nothing.
        afterWrites(-1, nullptr);
        link.Serial->FailWrite = false;
        chain.clearFaults();
        EXPECT_EQ(run(C::DryContactTestOff), 0);
        expectSent({});
    }
}

TEST_F(SequencesTest, ADryContactStartAfterAFailedOneUsesTheRelaysOwnMode) {
    chain.setHolding(1, 52738, 5);
    chain.setHolding(2, 52738, 7);
    auto *off = control<QPushButton>("Btn_DryContactTest3POFF");
    const auto refuse = [this](int reg) {
        chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, reg, 6});
    };

    // A's start fails and its restore is refused: the relay holds the test's 2.
    refuse(52742);
    afterWrites(2, [&] { refuse(52738); });
    EXPECT_EQ(run(C::DryContactTestOn), 0);
    afterWrites(-1, nullptr);
    chain.clearFaults();
    EXPECT_EQ(holding(1, 52738), 2);

    // "ON" on B reads B's own mode; "OFF" on A has no test to end.
    form->Bus.CurrentSlaveId = 2;
    // Device 2 reads its own 7 and starts. This proves device 1's saved mode does not leak across
    // slave IDs.
    EXPECT_EQ(run(C::DryContactTestOn), 0);
    expectSent({{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}}, 2);
    EXPECT_TRUE(off->isEnabled());
    form->Bus.CurrentSlaveId = 1;
    dlg.Messages.clear();
    // The running test belongs to device 2. "OFF" with device 1 selected sends nothing and names
    // the device to select.
    EXPECT_EQ(run(C::DryContactTestOff), 0);
    expectSent({});
    EXPECT_EQ(dlg.Messages, QStringList{"Dry Contact Test: select ID 2"});
    form->Bus.CurrentSlaveId = 2;
    EXPECT_EQ(run(C::DryContactTestOff), 0);
    // Device 2's end restores the 7 it read.
    expectSent({{Reg, 52738, 7, 0}, {Reg, 52742, 0, 0}, {Reg, 797, 0, 0}}, 2);
    EXPECT_EQ(holding(2, 52738), 7);

    // "ON" on A again starts from the mode A had, not from the 2 it reads now.
    form->Bus.CurrentSlaveId = 1;
    // Device 1 now reads 2, the test's value. Its mode saved from the failed start is reused, so
    // "OFF" writes 5 back.
    EXPECT_EQ(run(C::DryContactTestOn), 0);
    expectSent({{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}});
    EXPECT_EQ(run(C::DryContactTestOff), 0);
    expectSent({{Reg, 52738, 5, 0}, {Reg, 52742, 0, 0}, {Reg, 797, 0, 0}});
    EXPECT_EQ(holding(1, 52738), 5);
}

// The test's state outlives a reconnect on the same port; a write whose echo was lost may have been applied.
TEST_F(SequencesTest, TheDryContactTestSurvivesAReconnectAndALostEcho) {
    auto *on = control<QPushButton>("Btn_DryContactTest3PON");
    auto *off = control<QPushButton>("Btn_DryContactTest3POFF");
    auto *dry = form->findChild<DryContactTest *>();
    // Device 1 gives no reply to a function 6 write to reg. The cases show only that one write
    // going unanswered; later writes are answered.
    const auto silent = [this](int reg) { chain.addFault({sim::FaultKind::NoReply, 1, 1, 0, 0, reg, 6}); };
    const auto refuse = [this](int reg) {
        chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, reg, 6});
    };
    // One action of a case, with the requests it must send and whether a test is running after it.
    struct DryStep {
        const char *Do; // "ON", "OFF", "same port" or "other port": a reconnect there
        std::function<void()> Arrange;
        std::vector<Step> Sent;
        bool Running;
    };
    // A full start: read the mode, set 2, set the test word.
    const std::vector<Step> start = {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}};
    // A full end for the given mode: restore it, clear the test word, write 0 to 797.
    const auto end = [](int mode) {
        return std::vector<Step>{{Reg, 52738, mode, 0}, {Reg, 52742, 0, 0}, {Reg, 797, 0, 0}};
    };
    const struct {
        const char *What;
        std::vector<DryStep> Steps;
        std::uint16_t ModeAfter;
        QStringList Messages;
    } cases[] = {
        {"OFF after a reconnect restores the relay's own mode",
         {{"ON", {}, start, true}, {"same port", {}, {}, true}, {"OFF", {}, end(3), false}},
         3,
         {}},
        {"ON again after a reconnect keeps the relay's own mode",
         {{"ON", {}, start, true},
          {"same port", {}, {}, true},
          {"ON", {}, start, true},
          {"OFF", {}, end(3), false}},
         3,
         {}},
        {"another port answers with another device",
         {{"ON", {}, start, true},
          {"other port",
           [&] {
               // The other port's device holds mode 4 and runs no test. "OFF" there sends nothing,
               // and "ON" reads 4 and ends with 4.
               chain.setHolding(1, 52738, 4);
               chain.setHolding(1, 52742, 0);
           },
           {},
           false},
          {"OFF", {}, {}, false},
          {"ON", {}, start, true},
          {"OFF", {}, end(4), false}},
         4,
         {}},
        {"a saved mode is reused only while the relay reads 2",
         {{"ON",
           [&] {
               // Device 1 refuses the test write. After the read, the mode write and the test
               // write, it also refuses the restore, so mode 3 stays saved with the relay at 2.
               refuse(52742);
               afterWrites(3, [&] { refuse(52738); });
           },
           {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}, {Reg, 52738, 3, 0}},
           false},
          {"ON", [&] { chain.setHolding(1, 52738, 4); }, start, true},
          {"OFF", {}, end(4), false}},
         4,
         {"Error - Write 52742", "Error - Write 52738: ID 1 relay 1 mode was 3"}},
        {"the test start's echo lost",
         {{"ON",
           [&] { silent(52742); },
           {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52742, 1, 0}, {Reg, 52742, 0, 0}, {Reg, 52738, 3, 0}},
           false},
          {"OFF", {}, {}, false}},
         3,
         {"Error - Write 52742"}},
        {"the mode write's echo lost",
         {{"ON", [&] { silent(52738); }, {{3, 52738, 1, 0}, {Reg, 52738, 2, 0}, {Reg, 52738, 3, 0}}, false}},
         3,
         {"Error - Write 52738"}},
    };
    // Each case gets a fresh line name, so a test saved on an earlier case's line never carries
    // into the next.
    int port = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        chain.clearFaults();
        chain.setHolding(1, 52738, 3);
        chain.setHolding(1, 52742, 0);
        dlg.Messages.clear();
        // Changes the port name in the combo box and reports a new connection. The test object
        // decides from that name whether its saved state applies.
        const auto reconnect = [&](const QString &name) {
            form->Combo_COM->clear();
            form->Combo_COM->addItem(name);
            form->Combo_COM->setCurrentIndex(0);
            dry->ConnectionOpened();
        };
        // "line1", "line2" and so on. "other port" uses the same name with "b" added.
        const QString line = QStringLiteral("line%1").arg(++port);
        reconnect(line);
        for (const DryStep &s : c.Steps) {
            SCOPED_TRACE(s.Do);
            if (s.Arrange)
                s.Arrange();
            // Each step's sent requests are collected on their own.
            link.Serial->Writes.clear();
            const std::string what = s.Do;
            if (what == "ON")
                EXPECT_EQ(run(C::DryContactTestOn), 0);
            else if (what == "OFF")
                EXPECT_EQ(run(C::DryContactTestOff), 0);
            else
                reconnect(what == "same port" ? line : line + "b");
            // The step's wrapper and faults are removed after it, so an Arrange affects only its
            // own step.
            afterWrites(-1, nullptr);
            chain.clearFaults();
            expectSent(s.Sent);
            // OFF is enabled exactly while a test runs, and ON exactly while none does.
            EXPECT_EQ(off->isEnabled(), s.Running);
            EXPECT_EQ(on->isEnabled(), !s.Running);
        }
        EXPECT_EQ(holding(1, 52738), c.ModeAfter);
        EXPECT_EQ(holding(1, 52742), 0) << "not in test mode";
        EXPECT_EQ(dlg.Messages, c.Messages);
    }
}

// A saved state belongs to a line and a slave ID under any name of that line; another line's device with the
// same ID never gets it.
TEST_F(SequencesTest, TheDryContactTestKnowsItsLineUnderAnyName) {
    auto *off = control<QPushButton>("Btn_DryContactTest3POFF");
    auto *dry = form->findChild<DryContactTest *>();
    // Two device files, a link to the first, and the short name of the first where the program runs.
    const QString first = dir.filePath(QStringLiteral("ttyHV0"));
    const QString other = dir.filePath(QStringLiteral("ttyHV1"));
    const QString link = dir.filePath(QStringLiteral("serial-hv"));
    for (const QString &name : {first, other}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(first, link));
    // Puts the working directory back when the test leaves, including through a failed ASSERT.
    const struct RestoreWorkingDir {
        QString Was = QDir::currentPath();
        ~RestoreWorkingDir() { QDir::setCurrent(Was); }
    } restore;
    // With the working directory set here, the short name "ttyHV0" reaches the same file as the
    // full path.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Connection {
        bool Wifi;
        QString Name; // the port, or the module's TCP port at 127.0.0.1
    };
    // Chooses the RS485 or Wi-Fi radio and sets both the TCP endpoint and the combo box to the
    // connection's name, then reports a new connection.
    const auto reconnect = [&](const Connection &to) {
        (to.Wifi ? form->Radio_ComWifi : form->Radio_ComRS485)->setChecked(true);
        form->Bus.TcpHost = QStringLiteral("127.0.0.1");
        form->Bus.TcpPort = to.Name;
        form->Combo_COM->clear();
        form->Combo_COM->addItem(to.Name);
        form->Combo_COM->setCurrentIndex(0);
        dry->ConnectionOpened();
    };
    const auto end = [](int mode) {
        return std::vector<Step>{{Reg, 52738, mode, 0}, {Reg, 52742, 0, 0}, {Reg, 797, 0, 0}};
    };
    // A serial connection on the first device file, and a Wi-Fi module on TCP port 5001.
    const Connection line{false, first};
    const Connection module{true, QStringLiteral("5001")};
    const struct {
        const char *What;
        Connection From;
        Connection To;
        bool Running;                 // the buttons after the reconnect
        int ModeWritten;              // by "OFF" after "ON" there
        std::vector<Step> BackOnFrom; // "OFF" on the first line afterwards
    } cases[] = {
        {"the same port name", line, {false, first}, true, 3, {}},
        {"a link to the same line", line, {false, link}, true, 3, {}},
        {"the short name in place of the full path", line, {false, QStringLiteral("ttyHV0")}, true, 3, {}},
        {"another line with the same slave ID", line, {false, other}, false, 2, end(3)},
        {"the same module", module, module, true, 3, {}},
        {"another module with the same slave ID", module, {true, QStringLiteral("5002")}, false, 2, end(3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        chain.setHolding(1, 52738, 3);
        chain.setHolding(1, 52742, 0);
        reconnect(c.From);
        EXPECT_EQ(run(C::DryContactTestOn), 0);
        ASSERT_TRUE(off->isEnabled());
        reconnect(c.To);
        EXPECT_EQ(off->isEnabled(), c.Running);
        // On another line, no test runs, and device 1 still holds 2 in its mode register from the
        // first "ON".
        if (!c.Running) // this line's relay reads 2 as its own mode
            chain.setHolding(1, 52742, 0);
        // On the same line, "OFF" writes back the 3 saved on the first. On another line, "ON"
        // reads the 2 left there, so "OFF" writes 2.
        EXPECT_EQ(run(C::DryContactTestOn), 0);
        EXPECT_EQ(run(C::DryContactTestOff), 0);
        expectSent(end(c.ModeWritten));
        // Back on the first connection: if the second connection was another line, the first test
        // still runs and its "OFF" restores 3. Otherwise it was already ended, and nothing is
        // sent.
        reconnect(c.From);
        EXPECT_EQ(off->isEnabled(), !c.BackOnFrom.empty());
        EXPECT_EQ(run(C::DryContactTestOff), 0);
        expectSent(c.BackOnFrom);
    }
    // No case shows a message, not even when the line names differ.
    EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(SequencesTest, MaximumPowerGoesToEveryDeviceScaledByItsOwnMultiplier) {
    // Devices 1 to 4 of power multiplier 1, 10, 100 and 1000; 7777 marks a register not written.
    for (int id : {3, 4}) {
        sim::SimDevice d(id, 3);
        sim::addSequenceRegisters(d);
        chain.addDevice(d);
        // DeviceList arrays are filled by position, so device id goes at id - 1.
        form->DeviceList.Ids[static_cast<std::size_t>(id - 1)] = id;
        form->DeviceList.BaudCodes[static_cast<std::size_t>(id - 1)] = 3;
    }
    form->DeviceList.Count = 4;
    const std::uint16_t scaleWords[] = {0x0008, 0x0018, 0x0020, 0x0028};
    // Each device's scale word sits in input register 40995. The window reads it for that device
    // before scaling the typed value.
    for (int id = 1; id <= 4; ++id)
        chain.setInput(id, 40995, scaleWords[id - 1]);
    constexpr int NotWritten = 7777;
    const struct {
        int Typed;
        int Words[4];
        QStringList Messages;
    } cases[] = {
        {999, {999, 99, 9, NotWritten}, {"ID 4: Please input 1000~65535000"}},
        {5000, {5000, 500, 50, 5}, {}},
        {65535, {65535, 6553, 655, 65}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        for (int id = 1; id <= 4; ++id)
            chain.setHolding(id, 33595, NotWritten);
        dlg.Messages.clear();
        control<QLineEdit>("Edit_MaxPower")->setText(QString::number(c.Typed));
        EXPECT_EQ(run(C::BroadcastMaxPower, c.Typed, 33595), 0);
        for (int id = 1; id <= 4; ++id)
            EXPECT_EQ(holding(id, 33595), c.Words[id - 1]) << "ID " << id;
        EXPECT_EQ(dlg.Messages, c.Messages);
        // After walking the list, the selected device's multiplier 1 and ID 1 are restored.
        EXPECT_EQ(form->ScaleFactors.PowerMultiplier, 1) << "the selected device's factors come back";
        EXPECT_EQ(form->Bus.CurrentSlaveId, 1);
    }

    // A device without a usable identity read is not written, and is named in the same one message.
    for (int id = 1; id <= 4; ++id)
        chain.setHolding(id, 33595, NotWritten);
    // Device 1's identity read gets no reply, so device 1 is skipped. 500 still gives 50 and 5 for
    // devices 2 and 3, and device 4 is refused again. Both problems go into one message.
    chain.addFault({sim::FaultKind::NoReply, 1, 1});
    dlg.Messages.clear();
    EXPECT_EQ(run(C::BroadcastMaxPower, 500, 33595), 0);
    EXPECT_EQ(holding(1, 33595), NotWritten);
    EXPECT_EQ(holding(2, 33595), 50);
    EXPECT_EQ(holding(3, 33595), 5);
    EXPECT_EQ(holding(4, 33595), NotWritten);
    EXPECT_EQ(dlg.Messages, QStringList{"Error - Read 40988: ID 1\nID 4: Please input 1000~65535000"});
}

TEST_F(SequencesTest, MaximumPowerBroadcastWritesTheValueCheckedAtEnterNotTheEditAsItIsLater) {
    chain.setInput(2, 40995, 0x0018); // power multiplier 10
    form->Radio_CmdBroadcast->setChecked(true);
    // Set before Enter, as the window state under which Enter posts this command.
    form->DesignModeActive = 1;
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("Edit_MaxPower"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("5000"));
    // Enter checks the text and posts the command with 5000 in the slot. The run uses that value
    // and never rereads the edit.
    emit edit->returnPressed();
    ASSERT_EQ(form->Bus.PendingCommand.Command, C::BroadcastMaxPower);
    // Changed after Enter, and never entered: too large for the register.
    edit->setText(QStringLiteral("100000"));
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(holding(1, 33595), 5000);
    // 5000 at device 2's multiplier 10.
    EXPECT_EQ(holding(2, 33595), 500);
    EXPECT_TRUE(dlg.Messages.isEmpty());
}

TEST_F(SequencesTest, CommandsThatWalkTheDeviceListSayWhenItIsEmpty) {
    auto *result = control<QLabel>("Label_ResultScGain");
    // Preset to "Pass", so an unchanged label shows that the gain test never ran.
    result->setText(QStringLiteral("Pass"));
    form->DeviceList.Count = 0;
    for (int code : {C::BroadcastMaxPower, C::StringGainTest}) {
        SCOPED_TRACE(code);
        dlg.Messages.clear();
        EXPECT_EQ(run(code, 5000, 33595), 0);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(dlg.Messages, QStringList{"No device in the list: nothing written"});
    }
    EXPECT_EQ(result->text(), "Pass") << "no test ran";
    // The selected device is unchanged when there is no list to walk.
    EXPECT_EQ(form->Bus.CurrentSlaveId, 1);
}

TEST_F(SequencesTest, ProtocolSwitchAsksFirstOnlyTowardsSunSpec) {
    const QString question = QStringLiteral("Are you sure to change protocol?");
    // Answering No sends nothing; the question is the only message.
    dlg.Answers = {Dialogs::Answer::No};
    EXPECT_EQ(run(C::SwitchToSunSpec), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(dlg.Messages, QStringList{question});

    dlg.Messages.clear();
    dlg.Answers = {Dialogs::Answer::Yes};
    EXPECT_EQ(run(C::SwitchToSunSpec), 0);
    // After Yes, only the selected device gets 5 in 802, and the closing message follows the
    // question.
    expectSteps({{Reg, 802, 5, 0}});
    EXPECT_EQ(dlg.Messages, (QStringList{question, "Check Protocol Please"}));
    EXPECT_EQ(holding(2, 802), 0);

    dlg.Messages.clear();
    // Towards the native protocol there is no question. With broadcast, each listed device gets
    // one write, in list order.
    form->Radio_CmdBroadcast->setChecked(true);
    EXPECT_EQ(run(C::SwitchToNativeProtocol), 0);
    EXPECT_EQ(dlg.Messages, QStringList{"Check Protocol Please"});
    EXPECT_EQ(holding(1, 802), 0);
    const std::vector<Req> reqs = sent();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Slave, 1);
    EXPECT_EQ(reqs[1].Slave, 2);

    // A device that fails at the transport ends the broadcast there, without the closing message.
    dlg.Messages.clear();
    // A transport failure here returns 1, shows no message and skips the closing one.
    link.Serial->FailWrite = true;
    EXPECT_EQ(run(C::SwitchToNativeProtocol), 1);
    EXPECT_TRUE(dlg.Messages.isEmpty());
}

TEST_F(SequencesTest, ReadModifyWriteCommandsChangeOnlyTheirBits) {
    const struct {
        int Code;
        int Value;
        int Register;
        std::uint16_t Before;
        std::uint16_t After;
    } cases[] = {
        {C::SetJapan3PRunStMode, 2, 33648, 0x1237, 0x1232},
        {C::SetJapan3PRunStMode, 1, 33648, 0xFFF0, 0xFFFD},
        {C::SetC87152TestMode, 1, 25675, 0x0001, 0x0801},
        {C::SetC87152TestMode, 0, 25675, 0x0801, 0x0001},
        {C::ToggleStringSwitch, 17, 48945, 0x0000, 0x0002},
        {C::ToggleStringSwitch, 63, 48947, 0xFFFF, 0x7FFF},
    };
    for (const auto &c : cases) {
        // Code and value in one number, so the trace tells the six cases apart.
        SCOPED_TRACE(c.Code * 100 + c.Value);
        // Toggle value 17 addresses 48944 + 17 / 16 = 48945, bit 17 % 16 = 1, so 0x0000 becomes
        // 0x0002. Value 63 flips bit 15 of 48947: 0xFFFF becomes 0x7FFF.
        chain.setHolding(1, c.Register, c.Before);
        EXPECT_EQ(run(c.Code, c.Value), 0);
        // Each command reads its register twice before writing. The word it changes is the one
        // both reads gave.
        expectSteps({{3, c.Register, 1, 0}, {3, c.Register, 1, 0}, {Reg, c.Register, c.After, 0}});
        EXPECT_EQ(holding(1, c.Register), c.After);
    }
    // Without the device's word nothing is written.
    chain.addFault({sim::FaultKind::NoReply, 1, 1});
    EXPECT_EQ(run(C::SetC87152TestMode, 1), 0);
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(dlg.Messages, QStringList{"Error - Read 25675"});
}

TEST_F(SequencesTest, ACommandPostedWhileASequenceWaitsForAReplyIsKeptForTheNextPass) {
    chain.setHolding(1, 48944, 0x0000);
    chain.setHolding(1, 48945, 0x0000);
    // Collects bit 0 of 48944 and bit 0 of 48945 in the slot, as two string switch clicks would.
    form->Bus.PendingCommand.collectStringToggle(0, -1);
    form->Bus.PendingCommand.collectStringToggle(16, -1);
    // The country is chosen while the first switch word is read.
    afterWrites(1, [this] { form->Bus.PostCommand(C::WriteRegister, CommandWords{797, 3}); });
    link.Serial->Writes.clear();
    EXPECT_EQ(form->RunPendingCommand(), 0);
    afterWrites(-1, nullptr);
    expectSteps({{3, 48944, 1, 0},
                 {3, 48944, 1, 0},
                 {Reg, 48944, 0x0001, 0},
                 {3, 48945, 1, 0},
                 {3, 48945, 1, 0},
                 {Reg, 48945, 0x0001, 0}});
    // The slot now holds the posted write with no toggles left. The next pass sends exactly that
    // write.
    const PendingCommandRecord &left = form->Bus.PendingCommand;
    EXPECT_EQ(left.Command, C::WriteRegister);
    EXPECT_EQ(left.Address, 797);
    EXPECT_EQ(left.Value, 3);
    EXPECT_TRUE(left.noStringToggles());

    link.Serial->Writes.clear();
    EXPECT_EQ(form->RunPendingCommand(), 0);
    expectSent({{Reg, 797, 3, 0}});
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0);
}

TEST_F(SequencesTest, MaximumApparentPowerAndStringCurrentEnable) {
    // With value 1, 1242 goes to 24858 between the two coil pairs, with 500 ms on each side.
    EXPECT_EQ(run(C::SetMaxApparentPower, 1), 0);
    expectSteps({{Coil, 24593, 0, 200},
                 {Coil, 24594, 0, 500},
                 {Reg, 24858, 1242, 500},
                 {Coil, 24593, On, 200},
                 {Coil, 24594, On, 0}});
    // With value 3 there is no register write, and the pause after the second coil grows to 1000
    // ms. 24858 keeps the 1242 from before.
    EXPECT_EQ(run(C::SetMaxApparentPower, 3), 0);
    expectSteps(
        {{Coil, 24593, 0, 200}, {Coil, 24594, 0, 1000}, {Coil, 24593, On, 200}, {Coil, 24594, On, 0}});
    EXPECT_EQ(holding(1, 24858), 1242);

    // Three string words, a 2000 ms wait, then the keep-alive word.
    EXPECT_EQ(run(C::StrCurrentEnableDC12), 0);
    expectSteps(
        {{Reg, 48931, 0x0909, 0}, {Reg, 48932, 0, 0}, {Reg, 48933, 0, 2000}, {Reg, 24665, KeepAliveWord, 0}});
}

TEST_F(SequencesTest, StringGainTestListsEveryChannelOfEveryDevice) {
    auto *list = control<QTextEdit>("List_ScGain");
    auto *result = control<QLabel>("Label_ResultScGain");
    // Device 2 is selected, to check that the selection is restored after the test walks the whole
    // list.
    form->Bus.CurrentSlaveId = 2;

    EXPECT_EQ(run(C::StringGainTest), 0);
    QStringList lines = list->toPlainText().split(QLatin1Char('\n'));
    // Per device, one ID line and 36 channel lines: 12 PV inputs, each with H, B and L. Two
    // devices give 74 lines.
    ASSERT_EQ(lines.size(), 2 * 37);
    EXPECT_EQ(lines[0], "Inverter ID: 1");
    EXPECT_EQ(lines[1], "PV1_A_H: Pass");
    EXPECT_EQ(lines[2], "PV1_A_B: Pass");
    EXPECT_EQ(lines[3], "PV1_A_L: Pass");
    EXPECT_EQ(lines[4], "PV2_B_H: Pass");
    EXPECT_EQ(lines[36], "PV12_B_L: Pass");
    EXPECT_EQ(lines[37], "Inverter ID: 2");
    EXPECT_EQ(result->text(), "Pass");
    EXPECT_EQ(GetValueColour(result), ValueColour::Blue);
    EXPECT_EQ(dlg.Messages, QStringList{"Done"});
    EXPECT_EQ(form->Bus.CurrentSlaveId, 2);
    // Each channel: select, 500 ms, read its three words.
    const std::vector<Req> reqs = sent();
    // Per channel, one select write and one function 3 read of three words. Two devices times 12
    // channels times 2 make 48.
    ASSERT_EQ(reqs.size(), 48u);
    EXPECT_EQ(reqs[0].Address, 48928);
    EXPECT_EQ(reqs[1].Address, 53760);
    EXPECT_EQ(reqs[1].Value, 3);
    EXPECT_GE(reqs[1].AtMs - reqs[0].AtMs, 500 + 30);
    // The twelfth channel's select, the 23rd request of device 1, writes 11. The channels are
    // selected as 0 to 11.
    EXPECT_EQ(reqs[22].Value, 11);

    // One B word of 136 fails that channel and the whole test; a device that gives no words fails too.
    chain.withDevice(0, [](sim::SimDevice &d) { d.Selectors[48928].Pages[3][1] = 136; });
    chain.addFault({sim::FaultKind::NoReply, 2, -1});
    dlg.Messages.clear();
    EXPECT_EQ(run(C::StringGainTest), 0);
    lines = list->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains("PV4_B_B: Fail"));
    EXPECT_TRUE(lines.contains("PV4_B_H: Pass"));
    EXPECT_TRUE(lines.contains("PV1_A: No reply"));
    EXPECT_EQ(result->text(), "Fail");
    EXPECT_EQ(GetValueColour(result), ValueColour::Red);
    EXPECT_EQ(dlg.Messages, QStringList{"Done"});
}

TEST_F(SequencesTest, GainCalibrationFollowsTheWorkedExample) {
    auto *label = control<QLabel>("Label_GainSelect");
    // For channel 2, GainSelect writes 50 to the gain table select and to selector 800, and shows
    // the channel on the label.
    EXPECT_EQ(run(C::GainSelect, 2), 0);
    expectSteps({{Reg, 33536, 50, 0}, {Reg, 800, 50, 0}});
    EXPECT_EQ(label->text(), "2");
    EXPECT_EQ(form->Bus.GainChannel, 2);

    EXPECT_EQ(run(C::GainSelect, 0), 0);
    const auto count = [this](std::uint16_t v) {
        // Sets the ADC count the simulated device gives for the page selected by writing 48 to
        // 800.
        chain.withDevice(0, [v](sim::SimDevice &d) { d.Selectors[800].Pages[48][11] = v; });
    };
    count(2000);
    // The low step writes the count 2000 as the boundary and 1000 × 4096 / 2000 = 2048 as the low
    // gain. It stores the pair and shows the count.
    EXPECT_EQ(run(C::GainCaliVdcLow, 1000), 0);
    expectSteps({{Reg, 800, 48, 0},
                 {4, 1068, 1, 0},
                 {Reg, 33536, 48, 0},
                 {Reg, 33538, 2000, 0},
                 {Reg, 33539, 2048, 0}});
    EXPECT_EQ(dlg.Messages, QStringList{"2000"});
    EXPECT_EQ(form->Bus.GainCalibrationTable[1][0].AdcLowVdc, 2000);
    EXPECT_EQ(form->Bus.GainCalibrationTable[1][0].TypedLowVdc, 1000);

    count(10000);
    // With the low pair (2000 counts, 1000), the high gain is (5000 − 1000) × 4096 / (10000 −
    // 2000) = 2048.
    EXPECT_EQ(run(C::GainCaliVdcHigh, 5000), 0);
    expectSteps({{Reg, 800, 48, 0}, {4, 1068, 1, 0}, {Reg, 33536, 48, 0}, {Reg, 33537, 2048, 0}});
    EXPECT_EQ(holding(1, 33537), 2048);
}

TEST_F(SequencesTest, GainCalibrationRefusesWhatWouldWriteAWrongGain) {
    EXPECT_EQ(run(C::GainSelect, 0), 0);
    const auto counts = [this](std::uint16_t v, std::uint16_t i) {
        chain.withDevice(0, [v, i](sim::SimDevice &d) {
            d.Selectors[800].Pages[48][11] = v;
            d.Selectors[800].Pages[48][12] = i;
        });
    };
    counts(1500, 1000);
    EXPECT_EQ(run(C::GainCaliVdcLow, 3000), 0);
    EXPECT_EQ(holding(1, 33538), 1500);
    // 3000 × 4096 / 1500 = 8192.
    EXPECT_EQ(holding(1, 33539), 8192);
    EXPECT_EQ(run(C::GainCaliIdcLow, 150), 0);
    // The current input uses word 12 of the page: 150 × 4096 / 1000 = 614.
    EXPECT_EQ(holding(1, 33542), 150 * 4096 / 1000);
    EXPECT_EQ(dlg.Messages, QStringList{"1500"}) << "only the voltage step shows its count";

    const struct {
        const char *Name;
        int Code;
        int Value;
        std::uint16_t Count;
        QString Message;
    } cases[] = {
        {"no count", C::GainCaliVdcLow, 4000, 0, "Error - No ADC"},
        {"equal counts", C::GainCaliIdcHigh, 900, 1000, "Error - Same ADC"},
        {"negative gain", C::GainCaliIdcHigh, 900, 800, "Error - Gain -15360 Out Of Range"},
        {"gain above 16 bits", C::GainCaliIdcHigh, 30000, 1001, "Error - Gain 122265600 Out Of Range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Both the voltage and the current count are set to the case's count. Only the one the
        // step reads matters.
        counts(c.Count, c.Count);
        dlg.Messages.clear();
        // Against the current low pair (1000 counts, 150): 800 counts give (900 − 150) × 4096 /
        // (800 − 1000) = −15360. 1001 counts give 29850 × 4096 = 122265600. Both are refused.
        EXPECT_EQ(run(c.Code, c.Value), 0);
        EXPECT_EQ(dlg.Messages, QStringList{c.Message});
        for (const Req &r : sent())
            EXPECT_TRUE(r.Function != Reg || r.Address == 800) << "written: " << r;
    }
    // A refused step stores nothing: the low point is the one the device was sent.
    EXPECT_EQ(form->Bus.GainCalibrationTable[1][0].AdcLowVdc, 1500);
    EXPECT_EQ(form->Bus.GainCalibrationTable[1][0].TypedLowVdc, 3000);
}

TEST_F(SequencesTest, ARefusedLowCalibrationStepLeavesTheHighStepOnTheDevicesLowPoint) {
    const auto count = [this](std::uint16_t v) {
        chain.withDevice(0, [v](sim::SimDevice &d) { d.Selectors[800].Pages[48][11] = v; });
    };
    // Low point 2000 counts at 1000, high point 10000 at 5000: the worked example's gain 2048.
    const struct {
        const char *What;
        std::uint16_t Count;
        int Typed;
        std::function<void()> Arrange;
        int Result;
    } cases[] = {
        {"gain out of range", 1000, 30000, [] {}, 0},
        {"no count", 0, 1000, [] {}, 0},
        {"gain table select refused", 1500, 1000,
         [this] {
             // Device 1 refuses the write of the gain table select. The low step stops there.
             chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 33536, 6});
         },
         0},
        {"link lost at the boundary write", 1500, 1000,
         [this] { afterWrites(3, [this] { link.Serial->FailWrite = true; }); }, 1},
        {"link lost at the low gain write", 1500, 1000,
         [this] { afterWrites(4, [this] { link.Serial->FailWrite = true; }); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(run(C::GainSelect, 0), 0);
        count(2000);
        EXPECT_EQ(run(C::GainCaliVdcLow, 1000), 0);
        count(c.Count);
        c.Arrange();
        EXPECT_EQ(run(C::GainCaliVdcLow, c.Typed), c.Result);
        afterWrites(-1, nullptr);
        link.Serial->FailWrite = false;
        chain.clearFaults();
        count(10000);
        // Zeroed, so the check sees only what the high step writes.
        chain.setHolding(1, 33537, 0);
        EXPECT_EQ(run(C::GainCaliVdcHigh, 5000), 0);
        // The worked example gives 2048 both from the old pair, 4000 × 4096 / 8000, and from no
        // pair, 5000 × 4096 / 10000. Every case must end there.
        EXPECT_EQ(holding(1, 33537), 2048);
        dlg.Messages.clear();
    }
}

// The high step computes from the low pair of its own device, and only from a pair the device echoed.
TEST_F(SequencesTest, AHighCalibrationStepUsesOnlyTheEchoedLowPairOfItsOwnDevice) {
    struct CaliStep {
        int Id;
        int Code;
        int Typed;
        std::uint16_t Count;
        int RefusedRegister; // 0: none
    };
    const struct {
        const char *What;
        std::vector<CaliStep> Steps;
        std::uint16_t Gain; // 33537 of the device of the last step
        QStringList Messages;
    } cases[] = {
        {"own pair",
         {{1, C::GainCaliVdcLow, 1000, 1000, 0}, {1, C::GainCaliVdcHigh, 5000, 10000, 0}},
         1820,
         {"1000"}},
        {"another device's pair",
         {{1, C::GainCaliVdcLow, 1000, 3000, 0}, {2, C::GainCaliVdcHigh, 5000, 10000, 0}},
         2048,
         {"3000"}},
        {"each device its own pair",
         {{1, C::GainCaliVdcLow, 1000, 3000, 0},
          {2, C::GainCaliVdcLow, 1000, 1000, 0},
          {1, C::GainCaliVdcHigh, 5000, 10000, 0}},
         2340,
         {"3000", "1000"}},
        {"low gain refused after the boundary was taken",
         {{1, C::GainCaliVdcLow, 1000, 2000, 0},
          {1, C::GainCaliVdcLow, 1000, 1500, 33539},
          {1, C::GainCaliVdcHigh, 5000, 10000, 0}},
         2048,
         {"2000", "1500", "Error - Write 33539: ID 1 input 1 low point dropped"}},
        {"boundary refused",
         {{1, C::GainCaliVdcLow, 1000, 3000, 0},
          {1, C::GainCaliVdcLow, 1000, 1500, 33538},
          {1, C::GainCaliVdcHigh, 5000, 10000, 0}},
         2340,
         {"3000", "1500", "Error - Write 33538"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts with no stored pairs on any device.
        form->Bus.GainCalibrationTable = {};
        dlg.Messages.clear();
        for (const CaliStep &s : c.Steps) {
            // Chain devices are reached by position, so ID 1 is position 0.
            chain.withDevice(s.Id - 1, [&s](sim::SimDevice &d) { d.Selectors[800].Pages[48][11] = s.Count; });
            if (s.RefusedRegister)
                chain.addFault({sim::FaultKind::RefusedWrite, s.Id, 1, 4, 0, s.RefusedRegister, 6});
            form->Bus.CurrentSlaveId = static_cast<std::uint8_t>(s.Id);
            EXPECT_EQ(run(s.Code, s.Typed), 0);
            chain.clearFaults();
        }
        // Own pair (1000, 1000): 4000 × 4096 / 9000 = 1820. Pair (3000, 1000): 4000 × 4096 / 7000
        // = 2340. No pair: 2048.
        EXPECT_EQ(holding(c.Steps.back().Id, 33537), c.Gain);
        EXPECT_EQ(dlg.Messages, c.Messages);
    }
}

// A low-step write without an echo may have been applied: the pair it would replace goes with it. A refused
// boundary leaves the device's low point, and so the pair, as they were.
TEST_F(SequencesTest, ALowCalibrationWriteWithoutAnEchoDropsThePair) {
    const auto count = [this](std::uint16_t v) {
        chain.withDevice(0, [v](sim::SimDevice &d) { d.Selectors[800].Pages[48][11] = v; });
    };
    enum class Reply { Echo, Refused, None };
    // Adds the fault for function 6 writes to reg on device 1. An echoed reply needs no fault.
    const auto spoil = [this](int reg, Reply reply) {
        if (reply == Reply::Refused)
            chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, reg, 6});
        if (reply == Reply::None)
            chain.addFault({sim::FaultKind::NoReply, 1, 1, 0, 0, reg, 6});
    };
    // Low pair 1000 at 3000 counts, then a low step of 1200 at 1500; the high step: 5000 at 10000 counts.
    // It writes 2340 from the old pair, 1831 from the new one and 2048 from none.
    const struct {
        const char *What;
        Reply Boundary;
        Reply LowGain; // sent only after an echoed boundary
        std::uint16_t DeviceBoundary;
        std::uint16_t HighGain;
        QStringList Messages;
    } cases[] = {
        {"both echoed", Reply::Echo, Reply::Echo, 1500, 1831, {"1500"}},
        {"33539 refused",
         Reply::Echo,
         Reply::Refused,
         1500,
         2048,
         {"1500", "Error - Write 33539: ID 1 input 1 low point dropped"}},
        {"33539 unanswered",
         Reply::Echo,
         Reply::None,
         1500,
         2048,
         {"1500", "Error - Write 33539: ID 1 input 1 low point dropped"}},
        {"33538 refused", Reply::Refused, Reply::Echo, 3000, 2340, {"1500", "Error - Write 33538"}},
        {"33538 unanswered",
         Reply::None,
         Reply::Echo,
         1500,
         2048,
         {"1500", "Error - Write 33538: ID 1 input 1 low point dropped"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        form->Bus.GainCalibrationTable = {};
        EXPECT_EQ(run(C::GainSelect, 0), 0);
        count(3000);
        EXPECT_EQ(run(C::GainCaliVdcLow, 1000), 0);
        dlg.Messages.clear();
        count(1500);
        spoil(33538, c.Boundary);
        spoil(33539, c.LowGain);
        // The second low step is 1200 typed at 1500 counts. Its pair would replace (3000, 1000).
        EXPECT_EQ(run(C::GainCaliVdcLow, 1200), 0);
        chain.clearFaults();
        const std::vector<Req> lowStep = sent();
        const bool lowGainSent =
            std::any_of(lowStep.begin(), lowStep.end(), [](const Req &r) { return r.Address == 33539; });
        // The low gain write follows only an echoed boundary.
        EXPECT_EQ(lowGainSent, c.Boundary == Reply::Echo);
        // An unanswered boundary write still reached the device in the simulation, so 1500 stands
        // there and the pair goes. A refused boundary leaves 3000.
        EXPECT_EQ(holding(1, 33538), c.DeviceBoundary);
        count(10000);
        // High step values: (5000 − 1200) × 4096 / (10000 − 1500) = 1831 from the new pair, 2340
        // from the old one, 2048 from none.
        EXPECT_EQ(run(C::GainCaliVdcHigh, 5000), 0);
        EXPECT_EQ(holding(1, 33537), c.HighGain);
        EXPECT_EQ(dlg.Messages, c.Messages);
    }
}

// An inverter that answers every request a little late, inside the read's wait, after a pass of one-register
// reads in which it sends one reply twice or one very late: each read can take the reply of the read before
// it, so the mode word written back is composed only from a word two reads of the register agreed on.
TEST(ReadModifyWriteOnALittleLateDevice, TheWordWrittenIsComposedFromTheRegistersOwnWord) {
    // Every register of the device holds its own number.
    const auto compose = [](std::uint16_t word) { return static_cast<std::uint16_t>((word & 0xFFF0) | 2); };
    // One-register reads in the pass before the two commands. The event hits one of them.
    constexpr int PassReads = 8;
    constexpr std::uint16_t FirstPassRegister = 33640;
    const struct {
        const char *Name;
        int AgainMs; // the copy of the event's reply; < 0: none
        int EventMs; // the event's reply; < 0: as late as every other
    } events[] = {{"one reply sent twice, 40 ms apart", 40, -1},
                  {"one reply sent twice, 80 ms apart", 80, -1},
                  {"one reply 2,000 ms late", -1, 2000}};
    QStringList wrong;
    int written = 0;
    // 2 baud rates × 2 latenesses × 3 events × 8 positions make 96 runs. Each has its own clock,
    // dialogs and line.
    for (const int bps : {9600, 38400}) {
        for (const int lateMs : {60, 100}) {
            for (const auto &e : events) {
                for (int at = 0; at < PassReads; ++at) {
                    VirtualClock clock;
                    ScopedClock useClock(clock);
                    ScriptedDialogs shown;
                    ScopedDialogs useDialogs(shown);
                    // Baud code 1 pairs with 9600 and 3 with 38400, as the ternary gives them.
                    test::FreshLine line(bps == 9600 ? 1 : 3);
                    ASSERT_TRUE(line.Opened);
                    // Request k is answered lateMs late, except request `at`. That one gets the
                    // event's lateness when EventMs is set, and a copy after AgainMs when that is
                    // not negative.
                    test::answerWith(
                        *line.Port, [=](int k) { return k == at && e.EventMs >= 0 ? e.EventMs : lateMs; },
                        bps, [](int) { return test::ReplyKind::Data; },
                        [=](int k) { return k == at ? e.AgainMs : -1; });
                    // Reads 33640 to 33647. The event leaves a duplicate or late reply due on the
                    // line when the commands start.
                    for (int r = 0; r < PassReads; ++r)
                        line.Bus.Request(static_cast<std::uint16_t>(FirstPassRegister + r), 1, 3);
                    for (const std::uint16_t reg : {std::uint16_t{33648}, std::uint16_t{33649}}) {
                        line.Port->Writes.clear();
                        shown.Messages.clear();
                        // Each register holds its own number. 33648 is 0x8370, so the only right
                        // write is 0x8372. A word from a pass register such as 33647 (0x836F)
                        // would compose 0x8362 instead.
                        ASSERT_EQ(ReadModifyWrite(line.Bus, reg, compose), 0);
                        const QString where =
                            QStringLiteral("%1 baud, %2 ms late, %3 at request %4, register %5")
                                .arg(bps)
                                .arg(lateMs)
                                .arg(QString::fromLatin1(e.Name))
                                .arg(at + 1)
                                .arg(reg);
                        for (const auto &w : line.Port->Writes) {
                            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
                            // Only function 6 writes are checked. A failed read needs no write.
                            if (b[1] != 6)
                                continue;
                            ++written;
                            const int value = (b[4] << 8) | b[5];
                            if (value != compose(reg))
                                wrong << where + QStringLiteral(": wrote %1").arg(value);
                        }
                        // Refusing with the read error of the register itself is allowed. Any
                        // other message counts as wrong.
                        if (!shown.Messages.isEmpty() &&
                            shown.Messages != QStringList{QStringLiteral("Error - Read %1").arg(reg)})
                            wrong << where + u':' + shown.Messages.join(u'|');
                    }
                }
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " commands:\n" << wrong.join(u'\n').toStdString();
    // At least one run wrote, so the test cannot pass by every command refusing.
    EXPECT_GT(written, 0);
}

} // namespace
} // namespace hvn
