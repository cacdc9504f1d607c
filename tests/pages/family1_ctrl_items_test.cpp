// What the control page's readers send, and what they leave when a reply is unusable or the port fails.
#include "link/command_codes.h"
#include "tests/pages/family1_ctrl_fixture.h"

namespace hvn {
namespace {

// Helpers that seed device 1's registers, make it answer with exceptions, and list the read frames
// the page sent.
class ControlItems : public ControlPageTest {
public:
    // Sets device 1's holding registers first to last, both inclusive, to 0.
    void zeros(int first, int last) {
        for (int r = first; r <= last; ++r)
            chain.setHolding(1, r, 0);
    }
    // Makes device 1 answer requests for reg with an exception reply, so the reader gets no usable
    // words from it.
    void exceptionOn(int reg) { chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, reg, 0}); }
    // Collects the registers of frames with function 3, 4 or 1 (holding, input, coils) from
    // sent(); the tests call sent() on its own first to drop earlier frames.
    std::vector<int> readsSent() {
        std::vector<int> r;
        for (const Frame &f : sent())
            if (f.Function == 3 || f.Function == 4 || f.Function == 1)
                r.push_back(f.Register);
        return r;
    }
};

TEST_F(ControlItems, AnUnansweredResponseDelayHidesItsRowAndTheRestShows) {
    zeros(33624, 33637);
    chain.setHolding(1, 33628, 2070);
    chain.setHolding(1, 33638, 150);
    ASSERT_EQ(poll(PollSlot::QUCtrl), 0);
    EXPECT_FALSE(widget(QStringLiteral("Item_ResponseDelay"))->isHidden());
    EXPECT_EQ(text(QStringLiteral("Label_ResponseDelay")), QStringLiteral("1 sec"));

    // Once the delay register answers with an exception, its row is hidden, but the other words
    // still update: the new 2300 shows as 230.0 V.
    exceptionOn(33638);
    chain.setHolding(1, 33628, 2300);
    ASSERT_EQ(poll(PollSlot::QUCtrl), 0);
    EXPECT_TRUE(widget(QStringLiteral("Item_ResponseDelay"))->isHidden());
    EXPECT_EQ(text(QStringLiteral("Label_UacMin")), QStringLiteral("230.0 V"));
    EXPECT_EQ(text(QStringLiteral("Label_QofU_Q2")), QStringLiteral("0"));
}

TEST_F(ControlItems, AnUnusableExtendedCurveSkipsTheLockVoltages) {
    zeros(48786, 48787);
    exceptionOn(48848);
    // Drops the frames sent so far, so readsSent sees only this poll.
    sent();
    ASSERT_EQ(poll(PollSlot::ExtendCosphiP), 0);
    EXPECT_EQ(readsSent(), std::vector<int>{48848});
    EXPECT_EQ(text(QStringLiteral("Label_ExtendCosphiP_P1")), QStringLiteral("??"));
}

TEST_F(ControlItems, TheCurvePointsTurnBlueWhenTheLockVoltagesFail) {
    zeros(48848, 48864);
    chain.setHolding(1, 48849, 500);
    exceptionOn(48786);
    // Both labels start red; a read that fills a label turns it blue, and one that is skipped or
    // fails leaves it red.
    MarkQueued(root.findChild<QLabel *>(QStringLiteral("Label_ExtendCosphiP_P1")));
    MarkQueued(root.findChild<QLabel *>(QStringLiteral("Label_CosLockInVolt_Ext")));
    ASSERT_EQ(poll(PollSlot::ExtendCosphiP), 0);
    // 500 at one decimal shows as 50.0%.
    EXPECT_EQ(text(QStringLiteral("Label_ExtendCosphiP_P1")), QStringLiteral("50.0%"));
    EXPECT_EQ(colour(QStringLiteral("Label_ExtendCosphiP_P1")), ValueColour::Blue);
    EXPECT_EQ(colour(QStringLiteral("Label_CosLockInVolt_Ext")), ValueColour::Red);
}

TEST_F(ControlItems, TheSlopeIsReadOnlyWhileItsRowIsShown) {
    zeros(798, 799);
    zeros(864, 864);
    chain.setHolding(1, 48514, 30);
    sent();
    // With the slope row hidden, only 798 and 864 are read; once the row is shown, 48514 is read
    // after them and its 30 shows as seconds.
    device.MonitorOptions.ActiveSlopeShown = 0;
    ASSERT_EQ(poll(PollSlot::ActivePower), 0);
    EXPECT_EQ(readsSent(), (std::vector<int>{798, 864}));
    device.MonitorOptions.ActiveSlopeShown = 1;
    ASSERT_EQ(poll(PollSlot::ActivePower), 0);
    EXPECT_EQ(readsSent(), (std::vector<int>{798, 864, 48514}));
    EXPECT_EQ(text(QStringLiteral("Label_ActiveSlope")), QStringLiteral("30 sec"));
}

TEST_F(ControlItems, APortFailureAfterThePfBlockKeepsItsLabelsAndEndsTheLoop) {
    zeros(48640, 48654);
    chain.setHolding(1, 48640, 1);
    chain.setHolding(1, 48642, 5020);
    chain.setHolding(1, 33568, 5150);
    auto forward = link.Serial->OnWrite;
    // Wraps the port's write hook: the frame whose address bytes read 48639 is still forwarded,
    // and then every later write fails.
    link.Serial->OnWrite = [forward](test::ScriptedSerial &port, const QByteArray &bytes) {
        forward(port, bytes);
        if (bytes.size() > 3 &&
            ((static_cast<std::uint8_t>(bytes[2]) << 8) | static_cast<std::uint8_t>(bytes[3])) == 48639)
            port.FailWrite = true; // the next request, 33568, cannot be sent
    };
    EXPECT_EQ(poll(PollSlot::PFCtrl), 1);
    EXPECT_EQ(text(QStringLiteral("Label_PROFRMode")), QStringLiteral("Limit via Rated Power"));
    EXPECT_EQ(text(QStringLiteral("Label_FacStart")), QStringLiteral("50.20 Hz"));
    EXPECT_EQ(colour(QStringLiteral("Label_FacStart")), ValueColour::Blue);
    EXPECT_EQ(text(QStringLiteral("Label_FHighOFF1")), QStringLiteral("??"));
}

TEST_F(ControlItems, TheModeTurnsBlueOnlyWithTheCosPhiOfTheChosenRegister) {
    zeros(33616, 33617);
    zeros(33624, 33633);
    zeros(48766, 48766);
    chain.setHolding(1, 33616, 3);
    exceptionOn(48795);
    // Sign option 0 and cos phi option 1: the cos phi is taken from 48795, which answers with an
    // exception.
    options(0, 1);
    MarkQueued(root.findChild<QLabel *>(QStringLiteral("Label_ReactiveMode")));
    ASSERT_EQ(poll(PollSlot::ReactivePower), 0);
    EXPECT_EQ(text(QStringLiteral("Label_ReactiveMode")), QStringLiteral("Constant Q"));
    // The mode text updates but stays red, because the chosen cos phi register gave no usable
    // reply.
    EXPECT_EQ(colour(QStringLiteral("Label_ReactiveMode")), ValueColour::Red);
    EXPECT_EQ(text(QStringLiteral("Label_FixCos")), QStringLiteral("??"));
}

TEST_F(ControlItems, JapaneseActivePowerTurnsBlueWithoutAUsableReply) {
    exceptionOn(25361);
    MarkQueued(root.findChild<QLabel *>(QStringLiteral("Label_JapanActivePercentage")));
    ASSERT_EQ(poll(PollSlot::JapanActivePower), 0);
    // The label turns blue even though 25361 answered with an exception.
    EXPECT_EQ(colour(QStringLiteral("Label_JapanActivePercentage")), ValueColour::Blue);
}

TEST_F(ControlItems, ARefusedArcWriteSpringsTheRadioBack) {
    // A set coil 24652 reads as Disable checked, and 0 in 48384 reads as "Normal".
    chain.setCoil(1, 24652, true);
    chain.setHolding(1, 48384, 0);
    ASSERT_EQ(poll(PollSlot::ARCTest), 0);
    EXPECT_TRUE(checked(QStringLiteral("Radio_ARC_Disable")));
    EXPECT_EQ(text(QStringLiteral("Label_ARC_FaultStatus")), QStringLiteral("Normal"));
    act(QStringLiteral("Radio_ARC_Enable"));
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteCoil);
    // The device refuses the coil write, so the next read still finds the coil set and the radio
    // goes back to Disable.
    chain.addFault({sim::FaultKind::RefusedWrite, 1, 1, 4, 0, 24652, 5});
    bus.Request(static_cast<std::uint16_t>(bus.PendingCommand.Address),
                static_cast<std::uint16_t>(bus.PendingCommand.Value), 5);
    bus.PendingCommand.clear();
    ASSERT_EQ(poll(PollSlot::ARCTest), 0);
    EXPECT_TRUE(checked(QStringLiteral("Radio_ARC_Disable")));
}

TEST_F(ControlItems, ArcRadiosHoldTheWindowHalfASecondAfterQueueingTheirWrite) {
    // Enable writes 0 and Disable writes 0xFF00, the coil-on word, to 24652; both move the virtual
    // clock 500 ms, and the fan radio moves it by nothing.
    const struct {
        const char *Radio;
        int Command, Address, Value;
        qint64 Held;
    } cases[] = {
        {"Radio_ARC_Enable", PendingCommandCode::WriteCoil, 24652, 0, 500},
        {"Radio_ARC_Disable", PendingCommandCode::WriteCoil, 24652, 0xFF00, 500},
        {"Radio_FanON", PendingCommandCode::WriteRegister, 824, 32, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Radio);
        bus.PendingCommand.clear();
        const qint64 start = clock.nowMs();
        act(QLatin1String(c.Radio));
        EXPECT_EQ(clock.nowMs() - start, c.Held);
        EXPECT_EQ(bus.PendingCommand.Command, c.Command);
        EXPECT_EQ(bus.PendingCommand.Address, c.Address);
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), c.Value);
    }
}

TEST_F(ControlItems, HiddenPanelsAndAQueuedCommandReadNothing) {
    // A hidden group's reader sends nothing, and any queued command stops the 24/7 Q(P) reader
    // from reading; both still return 0.
    widget(QStringLiteral("Group_QofP"))->hide();
    sent();
    EXPECT_EQ(poll(PollSlot::QofP), 0);
    bus.PendingCommand.Command = PendingCommandCode::WriteRegister;
    EXPECT_EQ(poll(PollSlot::QofP_247), 0);
    EXPECT_TRUE(sent().empty());
}

} // namespace
} // namespace hvn
