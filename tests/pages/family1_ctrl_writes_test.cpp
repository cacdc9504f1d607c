// What each control of the control page queues, with the Ind/Cap selector and the options, or why it
// queues nothing.
#include "link/command_codes.h"
#include "tests/pages/family1_ctrl_fixture.h"

namespace hvn {
namespace {

namespace C = PendingCommandCode;

// A control, what is done to it, the selector and options set first, and the command, register and
// word it must queue; a Command of 0 means nothing is queued, and Message says whether a box
// appears.
struct WriteCase {
    const char *Control;
    const char *Input;    // typed text or the combo item; empty for a press or click
    const char *Selector; // the Ind/Cap selector scrolled to Top first, or nullptr
    int Top;
    int Sign;
    int CosPhiSet;
    int Command; // 0: nothing queued
    int Address;
    int Word;
    bool Message; // a message box says why nothing was queued
};

class ControlWrites : public ControlPageTest {};

TEST_F(ControlWrites, EachControlQueuesItsWriteOrRefusesTheText) {
    const int W = C::WriteRegister;
    // Worked example: with Cap (Top 1) and sign 0, "0.95" becomes -95 (0xFFA1) at 33617; with cos
    // phi option 1 it goes to 48795 at three decimals as -950 (0xFC4A); Ind under sign 1 also
    // gives -95; a typed minus under Cap gives 95. Q0 works the same way at one decimal, so "5"
    // under Cap is 0xFFCE (-50). Times and voltages are scaled: "600" is 60000 and "253.5" is
    // 2535, while 600.01 and -1 are refused.
    const std::vector<WriteCase> cases = {
        {"Edit_FixCos", "0.95", "List_CosRange", 1, 0, 0, W, 33617, 0xFFA1, false},
        {"Edit_FixCos", "0.95", "List_CosRange", 1, 0, 1, W, 48795, 0xFC4A, false},
        {"Edit_FixCos", "0.95", "List_CosRange", 0, 1, 0, W, 33617, 0xFFA1, false},
        {"Edit_FixCos", "-0.95", "List_CosRange", 1, 0, 0, W, 33617, 95, false},
        {"Edit_FixCos", "1", "List_CosRange", 0, 0, 0, W, 33617, 100, false},
        // With an option value that names no register, Enter queues nothing and says nothing.
        {"Edit_FixCos", "0.95", "List_CosRange", 0, 0, 2, 0, 0, 0, false},
        // An option other than 0 and 1 negates as 1 does.
        {"Edit_FixCos", "0.95", "List_CosRange", 0, 2, 0, W, 33617, 0xFFA1, false},
        {"Edit_FixKvar", "12.5", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_FixKvar", "20", "List_FixKvar", 1, 0, 0, W, 33624, 0xFFEC, false},
        {"Edit_ReDelayT", "1.5", nullptr, 0, 0, 0, W, 33633, 150, false},
        {"Combo_ReactiveModeForJapan", "Voltage suppression", nullptr, 0, 0, 0, W, 33616, 8, false},
        {"Combo_ReactiveNightMode", "Q of Pac 24/7", nullptr, 0, 0, 0, W, 48766, 15, false},
        {"Combo_ReactiveMode", "Reserved", nullptr, 0, 0, 0, W, 33616, 12, false},
        {"Edit_KvarUp", "10", "List_KvarUp", 1, 0, 0, W, 33626, 0xFFF6, false},
        {"Edit_KvarUp", "10.5", "List_KvarUp", 1, 0, 0, 0, 0, 0, true},
        {"Edit_UacMax", "253.5", nullptr, 0, 0, 0, W, 33629, 2535, false},
        {"Combo_ResponseDelay", "5", nullptr, 0, 0, 0, W, 33638, 500, false},
        {"Edit_CosUp", "0.9", "List_CosUp", 1, 0, 1, W, 48796, 0xFC7C, false},
        {"Edit_CosphiOfU_LowerLimit", "0.9", "List_CosphiOfU_LowerLimit", 1, 0, 1, W, 48818, 0xFC7C, false},
        {"Edit_CosphiOfU_Lockin", "2.5", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_CosphiOfU_Lockin", "20", nullptr, 0, 0, 0, W, 48823, 20, false},
        {"Edit_ExtendCosphiP_CosP3", "95", "Combo_ExtendCosphiP_CosP3", 1, 0, 0, W, 48854, 0xFC4A, false},
        {"Edit_ExtendCosphiP_P8", "30", nullptr, 0, 0, 0, W, 48863, 300, false},
        {"Edit_ExtendCosphiP_SetPoint", "4", nullptr, 0, 0, 0, W, 48848, 4, false},
        {"Edit_QofP_Q0", "5", "List_QofP_RangeQ0", 1, 0, 0, W, 48829, 0xFFCE, false},
        {"Edit_QofP_Q0", "-5", "List_QofP_RangeQ0", 1, 0, 0, W, 48829, 50, false},
        {"Edit_QofP_Q0", "5", "List_QofP_RangeQ0", 0, 1, 0, W, 48829, 0xFFCE, false},
        {"Edit_QofP_Q0", "5", "List_QofP_RangeQ0", 0, 0, 0, W, 48829, 50, false},
        // -3276.8 negated does not fit a signed register.
        {"Edit_QofP_Q0", "-3276.8", "List_QofP_RangeQ0", 1, 0, 0, 0, 0, 0, true},
        {"Edit_QofP_P3_247", "50.0", nullptr, 0, 0, 0, W, 48873, 500, false},
        {"Edit_QofP_P0", "abc", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_QofP_SetPoint", "1.5", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Combo_QofP_Mode_247", "Actual", nullptr, 0, 0, 0, W, 48865, 1, false},
        {"Edit_QU_Vmax", "230.5", nullptr, 0, 0, 0, W, 48809, 2305, false},
        {"Edit_Response_Delay", "1.25", nullptr, 0, 0, 0, W, 48815, 125, false},
        {"Edit_QU_Lower_Limit", "-3", nullptr, 0, 0, 0, W, 48807, 0xFFFD, false},
        {"Edit_QP_Upper_Limit", "5", nullptr, 0, 0, 0, W, 48802, 5, false},
        {"Combo_QTMode", "Enable", nullptr, 0, 0, 0, W, 48798, 1, false},
        {"Edit_PF_ReocveryTime", "600", nullptr, 0, 0, 0, W, 48646, 60000, false},
        {"Edit_PF_ReocveryTime", "600.01", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_PF_ReocveryTime", "-1", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_FacStart", "49.8", nullptr, 0, 0, 0, W, 48642, 4980, false},
        {"Edit_FHighOFF1", "70", nullptr, 0, 0, 0, W, 33568, 7000, false},
        {"Edit_PowerManage", "-10", nullptr, 0, 0, 0, W, 799, 0xFFF6, false},
        {"Edit_RampUp", "70000", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_VoltageSuppression_PF", "0.95", nullptr, 0, 0, 0, W, 48791, 95, false},
        {"Edit_KFactor", "1.5", nullptr, 0, 0, 0, W, 861, 15, false},
        {"Edit_UacFault", "80.5", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Edit_HVRT_V1", "80.5", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Combo_FRTMode", "Enable(Limit Grid Supprt)", nullptr, 0, 0, 0, W, 853, 2, false},
        {"Combo_IslandingMode", "ON", nullptr, 0, 0, 0, W, 33580, 65535, false},
        {"Combo_AntiIslandMode", "ON", nullptr, 0, 0, 0, C::MergeRegisterBits, 33648, 3, false},
        {"Edit_FanDuty", "50", nullptr, 0, 0, 0, W, 807, 0x8032, false},
        {"Edit_FanDuty", "256", nullptr, 0, 0, 0, 0, 0, 0, true},
        {"Radio_FanON", "", nullptr, 0, 0, 0, W, 824, 32, false},
        {"Radio_ARC_Disable", "", nullptr, 0, 0, 0, C::WriteCoil, 24652, 0xFF00, false},
        {"Btn_ARC_SelfTest", "", nullptr, 0, 0, 0, C::WriteCoil, 24675, 0xFF00, false},
        {"Btn_ARC_Unlock", "", nullptr, 0, 0, 0, W, 48384, 1, false},
        {"Radio_NightModeON", "", nullptr, 0, 0, 0, W, 48158, 0x8040, false},
        {"Radio_DarkCurrentPowerOFF", "", nullptr, 0, 0, 0, W, 48976, 0x0002, false},
        {"Radio_DarkCurrentTime60Min", "", nullptr, 0, 0, 0, W, 48980, 3600, false},
        {"Combo_DarkCurrentStringCurrent", "2.5A", nullptr, 0, 0, 0, W, 48979, 250, false},
        {"Combo_DryContact1_Mode", "On Grid", nullptr, 0, 0, 0, C::MergeRegisterBits, 48173, 1, false},
        {"Combo_DryContact2_Mode", "Warning", nullptr, 0, 0, 0, W, 48174, 7, false},
        {"Combo_VDE4110RescueMode", "P% & Q% (Auto unlock)", nullptr, 0, 0, 0, W, 25412, 2, false},
        {"Combo_VDE4110RescueMode", "OFF", nullptr, 0, 0, 0, W, 25412, 0, false},
        {"Edit_VDE4110RescueCosphi", "-0.95", nullptr, 0, 0, 0, W, 25424, 64586, false},
        {"Combo_JapanActiveSlope", "120", nullptr, 0, 0, 0, W, 25363, 120, false},
        {"Btn_DryContactTest3PON", "", nullptr, 0, 0, 0, C::DryContactTestOn, 0, 0, false},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(std::string(c.Control) + " \"" + c.Input + "\"");
        bus.PendingCommand.clear();
        bus.PendingCommand.Address = -1;
        // Address and value start at -1 each case, so a control that queues nothing cannot pass on
        // words left by the case before.
        bus.PendingCommand.Value = -1;
        dialogsShown.Messages.clear();
        options(c.Sign, c.CosPhiSet);
        // Selectors that are not scrolled stay where an earlier case left them, because the page
        // is shared by every case in the loop.
        if (c.Selector)
            select(QLatin1String(c.Selector), c.Top);
        act(QLatin1String(c.Control), QString::fromUtf8(c.Input));
        EXPECT_EQ(bus.PendingCommand.Command, c.Command);
        EXPECT_EQ(!dialogsShown.Messages.empty(), c.Message);
        // When nothing is queued, only the message check applies.
        if (c.Command == 0)
            continue;
        EXPECT_EQ(bus.PendingCommand.Address, c.Address);
        // Compared as 16-bit words, so "-10" typed into PowerManage matches 0xFFF6.
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), static_cast<std::uint16_t>(c.Word));
    }
}

// A sign option other than 0 and 1 is taken as 1 by the panels' prefixes, so a value typed with "Ind" or
// "Cap" is written as under 1 and the next read shows it with the prefix it was typed with.
TEST_F(ControlWrites, ATypedSetPointReadsBackWithItsPrefixUnderAnySignOption) {
    // Gives the ReactivePower reader usable words for every block it reads, so the poll returns 0
    // and fills Label_FixCos.
    chain.setHolding(1, 33616, 1);
    chain.setHolding(1, 33617, 0);
    for (int r = 33624; r <= 33633; ++r)
        chain.setHolding(1, r, 0);
    chain.setHolding(1, 48766, 0);
    const struct {
        int Top;
        int Word; // what the option 1 writes
        const char *Shown;
    } entries[] = {{0, 0xFFA6, "Ind 0.90"}, {1, 90, "Cap 0.90"}};
    auto *edit = root.findChild<QLineEdit *>(QStringLiteral("Edit_FixCos"));
    ASSERT_NE(edit, nullptr);
    // Signs 2, -1 and 7 must each behave as 1.
    for (int sign : {1, 2, -1, 7}) {
        for (const auto &e : entries) {
            SCOPED_TRACE(testing::Message() << "sign " << sign << " " << e.Shown);
            options(sign, 0);
            select(QStringLiteral("List_CosRange"), e.Top);
            bus.PendingCommand.clear();
            edit->clear();
            // The text is typed key by key and confirmed with Return, as a user would.
            QTest::keyClicks(edit, QStringLiteral("0.90"));
            QTest::keyClick(edit, Qt::Key_Return);
            ASSERT_EQ(bus.PendingCommand.Address, 33617);
            EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), e.Word);
            // Sent as function 6, so the next poll reads the written word back.
            bus.Request(33617, static_cast<std::uint16_t>(bus.PendingCommand.Value), 6);
            bus.PendingCommand.clear();
            ASSERT_EQ(poll(PollSlot::ReactivePower), 0);
            EXPECT_EQ(text(QStringLiteral("Label_FixCos")), QString::fromUtf8(e.Shown));
        }
    }
}

TEST_F(ControlWrites, TheMergedCombosNameTheirBitsAndRefusedTimesNameTheRange) {
    act(QStringLiteral("Combo_DryContact1_Mode"), QStringLiteral("Fault"));
    // Merged combos queue a value together with a mask: Fault is 6 under mask 0x0007, and
    // anti-island OFF is 0 under mask 0x000F.
    EXPECT_EQ(bus.PendingCommand.Value, 6);
    EXPECT_EQ(bus.PendingCommand.Value2, 0x0007);
    act(QStringLiteral("Combo_AntiIslandMode"), QStringLiteral("OFF"));
    EXPECT_EQ(bus.PendingCommand.Value, 0);
    EXPECT_EQ(bus.PendingCommand.Value2, 0x000F);
    bus.PendingCommand.clear();
    act(QStringLiteral("Edit_PF_ReocveryTime_Under"), QStringLiteral("600.01"));
    ASSERT_EQ(dialogsShown.Messages.size(), 1u);
    // The refusal names the accepted range with two decimals.
    EXPECT_EQ(dialogsShown.Messages.front(), QStringLiteral("Please input 0.00~600.00"));
}

TEST_F(ControlWrites, AWriteQueuedPaintsItsOwnLabelRedAndTheQtModeLabelKeepsIt) {
    chain.setHolding(1, 48798, 0);
    for (int r = 48799; r <= 48815; ++r)
        chain.setHolding(1, r, 0);
    act(QStringLiteral("Edit_QP_Lower_Limit"), QStringLiteral("5"));
    // Only the written value's own label turns red; its neighbour stays blue.
    EXPECT_EQ(bus.PendingCommand.Address, 48803);
    EXPECT_EQ(colour(QStringLiteral("Label_QP_Lower_Limit")), ValueColour::Red);
    EXPECT_EQ(colour(QStringLiteral("Label_QP_Upper_Limit")), ValueColour::Blue);
    act(QStringLiteral("Combo_QTMode"), QStringLiteral("Enable"));
    // Choosing Enable paints Label_QTMode red; the command is then dropped without being sent, so
    // 48798 is set by hand.
    bus.PendingCommand.clear();
    chain.setHolding(1, 48798, 5);
    ASSERT_EQ(poll(PollSlot::QbyNight), 0);
    EXPECT_EQ(text(QStringLiteral("Label_QTMode")), QStringLiteral("Enable"));
    // After the poll Label_QTMode stays red, while the lower-limit label, which holds no queued
    // write now, turns blue.
    EXPECT_EQ(colour(QStringLiteral("Label_QTMode")), ValueColour::Red);
    EXPECT_EQ(colour(QStringLiteral("Label_QP_Lower_Limit")), ValueColour::Blue);
}

TEST_F(ControlWrites, CombosArePickOnlyAndAReadChoosesNothingThatWrites) {
    for (const char *name : {"Combo_IslandingMode", "Combo_ResponseDelay", "Combo_ReactiveMode",
                             "Combo_VDE4110RescueMode", "Combo_JapanActiveSlope"}) {
        const auto *combo = root.findChild<QComboBox *>(QLatin1String(name));
        ASSERT_NE(combo, nullptr) << name;
        // Each of these combos can only be picked from, and starts with no item chosen.
        EXPECT_FALSE(combo->isEditable()) << name;
        EXPECT_EQ(combo->currentIndex(), -1) << name;
    }
    // 65535 in 33580 shows as "ON"; the combo set by the read must not queue a command.
    chain.setHolding(1, 33580, 65535);
    ASSERT_EQ(poll(PollSlot::Islanding), 0);
    EXPECT_EQ(bus.PendingCommand.Command, 0);
}

} // namespace
} // namespace hvn
