// What each control of the Japanese panels queues (command, address, value), what typed text is refused,
// and when the protection-mask radios post nothing.
#include "tests/pages/japan_panels_fixture.h"

#include <QLocale>
#include <clocale>
#include <functional>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

// One table row: the control's name for failure messages, the action that drives it, and the
// (command, address, value) it must queue.
struct WriteCase {
    const char *Control;
    std::function<void(Family2bTest &)> Act;
    Queued Expected;
};

void checkWrites(Family2bTest &t, const std::vector<WriteCase> &cases) {
    for (const WriteCase &c : cases) {
        // Clearing the pending command first makes each row's result depend on its own action
        // only.
        t.bus.PendingCommand.clear();
        c.Act(t);
        EXPECT_EQ(QueuedOf(t.bus), c.Expected) << c.Control;
    }
}

// These builders capture string literals, so the pointers stay valid for as long as the rows are
// used; radios are pressed, buttons clicked, edits typed into and combos chosen.
std::function<void(Family2bTest &)> pressing(const char *name) {
    return [name](Family2bTest &t) { t.press(QLatin1String(name)); };
}
std::function<void(Family2bTest &)> clicking(const char *name) {
    return [name](Family2bTest &t) { t.click(QLatin1String(name)); };
}
std::function<void(Family2bTest &)> typing(const char *name, const char *text) {
    return [name, text](Family2bTest &t) { t.enter(QLatin1String(name), QString::fromUtf8(text)); };
}
std::function<void(Family2bTest &)> choosing(const char *name, int item) {
    return [name, item](Family2bTest &t) { t.choose(QLatin1String(name), item); };
}

class SinglePhaseWrites : public Family2bTest {
public:
    void SetUp() override { load("family2a.ini"); }
};

class ThreePhaseWrites : public Family2bTest {
public:
    void SetUp() override { load("family2_3p.ini"); }
};

// Single-phase settings radios and buttons mostly queue coil writes of 0xFF00 or 0;
// Radio_RepairONJapan and Btn_CountSpeedup both reach coil 24609.
TEST_F(SinglePhaseWrites, SettingsPanelControls) {
    checkWrites(*this,
                {
                    {"Radio_StartON", pressing("Radio_StartON"), {C::WriteCoil, 24576, 0xFF00}},
                    {"Radio_StartOFF", pressing("Radio_StartOFF"), {C::WriteCoil, 24576, 0}},
                    {"Radio_24577SA", pressing("Radio_24577SA"), {C::WriteCoil, 24577, 0xFF00}},
                    {"Radio_24577GT", pressing("Radio_24577GT"), {C::WriteCoil, 24577, 0}},
                    {"Radio_RCMU1ON", pressing("Radio_RCMU1ON"), {C::WriteCoil, 24595, 0xFF00}},
                    {"Radio_RCMU2OFF", pressing("Radio_RCMU2OFF"), {C::WriteCoil, 24642, 0}},
                    {"Radio_ParllModeON", pressing("Radio_ParllModeON"), {C::WriteCoil, 24649, 0xFF00}},
                    {"Radio_ThermalDisON", pressing("Radio_ThermalDisON"), {C::WriteCoil, 24617, 0xFF00}},
                    {"Radio_DefaultOFF", pressing("Radio_DefaultOFF"), {C::WriteCoil, 24626, 0}},
                    {"Radio_RepairONJapan", pressing("Radio_RepairONJapan"), {C::WriteCoil, 24609, 0xFF00}},
                    {"Btn_CountSpeedup", clicking("Btn_CountSpeedup"), {C::WriteCoil, 24609, 0xFF00}},
                    {"Radio_GfONJapan", pressing("Radio_GfONJapan"), {C::WriteCoil, 24641, 0xFF00}},
                    {"Radio_GfOFFJapan", pressing("Radio_GfOFFJapan"), {C::WriteCoil, 24641, 0}},
                    {"Btn_EventReset", clicking("Btn_EventReset"), {C::WriteCoil, 24624, 0xFF00}},
                    {"Btn_LedTestON", clicking("Btn_LedTestON"), {C::WriteCoil, 24713, 0xFF00}},
                    {"Btn_LedTestOFF", clicking("Btn_LedTestOFF"), {C::WriteCoil, 24713, 0}},
                });
    bus.PendingCommand.clear();
    // The energy reset and on-site repair buttons queue their own command codes, so only the
    // command is checked.
    click(QStringLiteral("Btn_EnergyReset"));
    EXPECT_EQ(bus.PendingCommand.Command, C::EnergyReset);
    bus.PendingCommand.clear();
    click(QStringLiteral("Btn_OnSiteRepair"));
    EXPECT_EQ(bus.PendingCommand.Command, C::WriteOnSiteRepair);
}

TEST_F(SinglePhaseWrites, MaskRadiosWriteTheCachedWordWithTheirOneBit) {
    // Each row starts from these read words, not from the previous row: active off gives 0x0202
    // (0x0203 without bit 0x0001), not 0x0212.
    ASSERT_EQ(poll(PollSlot::JapanProtectSet), 0); // 33648 = 0x0203, 33658 = 0x0006
    checkWrites(
        *this,
        {
            {"L1L2 OVR on keeps 0x0200",
             pressing("Radio_JapanL1L2OVRON"),
             {C::WriteRegisterSingleOnly, 33648, 0x0213}},
            {"active off", pressing("Radio_JapanAntiActiveOFF"), {C::WriteRegisterSingleOnly, 33648, 0x0202}},
            {"battery standby on",
             pressing("Radio_OrrinBatteryStandyON"),
             {C::WriteRegisterSingleOnly, 33648, 0x1203}},
            {"flicker 1 off",
             pressing("Radio_JapanFlicker1_SWOFF"),
             {C::WriteRegisterSingleOnly, 33658, 0x0004}},
            {"back to normal on",
             pressing("Radio_JapanEnaBackToNormalModeON"),
             {C::WriteRegisterSingleOnly, 33658, 0x0007}},
            {"initial state 1", pressing("Radio_JapanInitAction1"), {C::WriteRegisterSingleOnly, 33659, 0}},
            {"initial state 3", pressing("Radio_JapanInitAction3"), {C::WriteRegisterSingleOnly, 33659, 2}},
            {"ground fault on", pressing("Radio_JapanGroundFaultOn"), {C::WriteRegisterSingleOnly, 25366, 1}},
            {"RCMU off", pressing("Radio_JapanRCMUOff"), {C::WriteRegisterSingleOnly, 25356, 0}},
            {"thermal on", pressing("Radio_JapanThermalProtectOn"), {C::WriteCoil, 24617, 0xFF00}},
        });
}

// A mask radio needs the selected device's word in the cache: nothing is queued before the first
// read or while another id is current.
TEST_F(SinglePhaseWrites, MaskRadiosPostNothingBeforeTheSelectedDeviceWasRead) {
    press(QStringLiteral("Radio_JapanL1L2OVRON"));
    EXPECT_EQ(bus.PendingCommand.Command, 0) << "before the first read";
    ASSERT_EQ(poll(PollSlot::JapanProtectSet), 0);
    // Making id 2 current without reading it leaves no cached word for that device, so the next
    // press finds nothing to build on.
    bus.CurrentSlaveId = 2;
    press(QStringLiteral("Radio_JapanFlicker1_SWOFF"));
    EXPECT_EQ(bus.PendingCommand.Command, 0) << "after another device was chosen";
    bus.CurrentSlaveId = 1;
    press(QStringLiteral("Radio_JapanFlicker1_SWOFF"));
    // Returning to id 1 uses the cached 0x0006; flicker 1 off clears bit 0x0002, giving 0x0004.
    EXPECT_EQ(QueuedOf(bus), (Queued{C::WriteRegisterSingleOnly, 33658, 0x0004}));
}

// Typed values are scaled before queueing: 30.5 becomes 3050, 115.5 becomes 1155, "61,2" with a
// comma becomes 6120, and negatives are written as 16-bit two's complement (-10 gives 0xFFF6,
// -0.85 gives -85, 0xFFAB).
TEST_F(ThreePhaseWrites, UserSettingControls) {
    checkWrites(
        *this,
        {
            {"50 Hz", pressing("Radio_Japan3P_Country50Hz"), {C::WriteRegister, 797, 45}},
            {"60 Hz", pressing("Radio_Japan3P_Country60Hz"), {C::WriteRegister, 797, 46}},
            {"insulation on", pressing("Radio_Japan3P_InsulationON"), {C::WriteCoil, 24641, 0xFF00}},
            {"ground current off", pressing("Radio_Japan3P_GroundCurrentOFF"), {C::WriteCoil, 24642, 0}},
            {"remote on", pressing("Radio_Japan3P_RemoteON"), {C::WriteCoil, 24576, 0xFF00}},
            {"grid lock on", pressing("Radio_Japan3P_GridLockON"), {C::WriteRegister, 48158, 0x8002}},
            {"grid lock off", pressing("Radio_Japan3P_GridLockOFF"), {C::WriteRegister, 48158, 0x0002}},
            {"islanding both", choosing("Combo_Japan3P_RunST_Mode", 3), {C::SetJapan3PRunStMode, 33648, 3}},
            {"output control", choosing("Combo_Japan3P_ActivePowerMode", 1), {C::WriteRegister, 798, 1}},
            {"suppression item 2",
             choosing("Combo_Japan3P_VoltageSuppressionMode", 2),
             {C::WriteRegister, 33616, 8}},
            {"ID", typing("Edit_Japan3P_InvID", "300"), {C::WriteRegister, 48163, 300}},
            {"return time", typing("Edit_Japan3P_ReclosureTime", "30.5"), {C::WriteRegister, 48154, 3050}},
            {"OVR", typing("Edit_Japan3P_UHighOff", "115.5"), {C::WriteRegister, 33552, 1155}},
            {"UVR time", typing("Edit_Japan3P_ULowOffTime", "2"), {C::WriteRegister, 33556, 200}},
            {"OFR with a comma", typing("Edit_Japan3P_FHighOff", "61,2"), {C::WriteRegister, 33568, 6120}},
            {"UFR", typing("Edit_Japan3P_FLowOff", "58.2"), {C::WriteRegister, 33571, 5820}},
            {"adjustment", typing("Edit_Japan3P_PowerManage", "-10"), {C::WriteRegister, 799, 0xFFF6}},
            {"control time", typing("Edit_Japan3P_PowerManageTime", "300"), {C::WriteRegister, 48514, 300}},
            {"reactive start",
             typing("Edit_Japan3P_ReactiveStartVoltage", "107"),
             {C::WriteRegister, 48790, 1070}},
            {"reactive PF", typing("Edit_Japan3P_ReactivePF", "0.95"), {C::WriteRegister, 48791, 95}},
            {"suppress level", typing("Edit_Japan3P_SuppressLevel", "50"), {C::WriteRegister, 48793, 50}},
            {"capacitive PF",
             typing("Edit_Japan3P_PowerSuppress", "-0.85"),
             {C::WriteRegister, 48769, 0xFFAB}},
            {"inductive PF", typing("Edit_Japan3P_PowerSuppress", "0.9"), {C::WriteRegister, 48769, 90}},
        });
    bus.PendingCommand.clear();
    click(QStringLiteral("Btn_Japan3P_GridUnlock"));
    EXPECT_EQ(bus.PendingCommand.Command, C::GridUnlock);
    // After the unlock click, the power-suppress label is expected to show in red.
    EXPECT_EQ(GetValueColour(child<QLabel>(QStringLiteral("Label_Japan3P_PowerSuppress"))), ValueColour::Red);
}

// Each entry is text the edit cannot store: 655.36 at ×100 is 65536, past 16 bits; 40000 is past
// the signed range that -10 uses; and "400" as a power factor at ×100 would be 40000.
TEST_F(ThreePhaseWrites, TextThatDoesNotFitItsRegisterIsRefusedAndQueuesNothing) {
    const struct {
        const char *Edit, *Typed;
    } cases[] = {
        {"Edit_Japan3P_InvID", "abc"},         {"Edit_Japan3P_UHighOff", "x1"},
        {"Edit_Japan3P_FHighOff", "655.36"},   {"Edit_Japan3P_ReclosureTime", "-1"},
        {"Edit_Japan3P_PowerManage", "12.5"},  {"Edit_Japan3P_PowerManage", "40000"},
        {"Edit_Japan3P_FLowOffTime", "0.001"}, {"Edit_Japan3P_PowerSuppress", "400"},
    };
    for (const auto &c : cases) {
        bus.PendingCommand.clear();
        dialogsShown.Messages.clear();
        enter(QLatin1String(c.Edit), QLatin1String(c.Typed));
        EXPECT_EQ(bus.PendingCommand.Command, 0) << c.Edit << " " << c.Typed;
        // Exactly one dialog is raised per refusal, and its text begins with "Please input".
        ASSERT_EQ(dialogsShown.Messages.size(), 1) << c.Edit << " " << c.Typed;
        EXPECT_TRUE(dialogsShown.Messages[0].startsWith(QStringLiteral("Please input")))
            << dialogsShown.Messages[0].toStdString();
    }
}

TEST_F(ThreePhaseWrites, TypedDecimalsReadTheSameUnderAGermanLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The setlocale result is copied, because a later setlocale call may overwrite the buffer it
    // points to.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Under German defaults, the dot and the comma both read as the decimal mark, giving 3050.
    for (const char *typed : {"30.5", "30,5"}) {
        bus.PendingCommand.clear();
        enter(QStringLiteral("Edit_Japan3P_ReclosureTime"), QLatin1String(typed));
        EXPECT_EQ(QueuedOf(bus), (Queued{C::WriteRegister, 48154, 3050})) << typed;
    }
    // The locales are restored in reverse order; EXPECT failures do not return early, so this runs
    // even when a case fails.
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QLocale::setDefault(before);
}

TEST_F(ThreePhaseWrites, CombosTakeNoTypedText) {
    // The combos are not editable, so a user can only pick items, never type text.
    for (const char *name : {"Combo_Japan3P_RunST_Mode", "Combo_Japan3P_ActivePowerMode",
                             "Combo_Japan3P_VoltageSuppressionMode"})
        EXPECT_FALSE(child<QComboBox>(QLatin1String(name))->isEditable()) << name;
}

TEST_F(ThreePhaseWrites, RemoteRadiosHoldTheWindowHalfASecondAfterQueueing) {
    for (const char *radio :
         {"Radio_Japan3P_RemoteON", "Radio_Japan3P_RemoteOFF", "Radio_Japan3P_InsulationON"}) {
        // The fixture's clock measures the hold: 500 ms for both remote radios and none for the
        // insulation radio.
        const qint64 start = clock.nowMs();
        press(QLatin1String(radio));
        const bool remote = QByteArray(radio).contains("Remote");
        EXPECT_EQ(clock.nowMs() - start, remote ? 500 : 0) << radio;
    }
}

TEST_F(ThreePhaseWrites, ShipmentTestControls) {
    checkWrites(*this,
                {
                    {"30 seconds", clicking("Btn_ReclosureTime30Sec"), {C::WriteRegister, 48154, 3000}},
                    {"LED1", clicking("Btn_LEDTest1"), {C::WriteRegister, 811, 1}},
                    {"LED2", clicking("Btn_LEDTest2"), {C::WriteRegister, 811, 2}},
                    {"dark", clicking("Btn_LEDAllOFF"), {C::WriteRegister, 811, 0}},
                    {"LED test on", pressing("Radio_LEDTestON"), {C::WriteCoil, 24627, 0xFF00}},
                    {"LED test off", pressing("Radio_LEDTestOFF"), {C::WriteCoil, 24627, 0}},
                    {"event log", clicking("Button2"), {C::WriteCoil, 24624, 0xFF00}},
                });
    bus.PendingCommand.clear();
    // Button1 queues the energy-reset command.
    click(QStringLiteral("Button1"));
    EXPECT_EQ(bus.PendingCommand.Command, C::EnergyReset);
}

} // namespace
} // namespace hvn
