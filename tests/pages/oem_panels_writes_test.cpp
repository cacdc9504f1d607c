// What each control of the OEM relay, factory, model and MPPT panels queues, or why it queues nothing.
#include "tests/pages/oem_panels_fixture.h"

#include <QPushButton>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

// Input holds the text to type, or a combo index given as text. It is ignored for buttons and
// pressed labels or radios.
struct WriteCase {
    const char *Control;
    const char *Input; // typed text or the combo item's index; empty for a press or click
    int Command;       // 0: nothing queued
    int Address;
    int Word;
};

class Family2cWrites : public Family2cTest {
public:
    // Each case starts from an empty pending command and no messages, so the checks see only what
    // this control queued. Only line edits and combos use Input.
    void act(const WriteCase &c) {
        bus.PendingCommand.clear();
        dialogsShown.Messages.clear();
        const QString name = QLatin1String(c.Control);
        QWidget *w = widget(name);
        ASSERT_NE(w, nullptr) << c.Control;
        if (qobject_cast<QLineEdit *>(w))
            enter(name, QString::fromLatin1(c.Input));
        else if (qobject_cast<QComboBox *>(w))
            choose(name, QString::fromLatin1(c.Input).toInt());
        else if (qobject_cast<QPushButton *>(w))
            click(name);
        else
            press(name);
    }
    // Address and Word are checked only when a command is expected. Value is cast to 16 bits, so a
    // negative word such as -55 compares equal to 0xFFC9.
    void check(const std::vector<WriteCase> &cases) {
        for (const WriteCase &c : cases) {
            act(c);
            const std::string what = std::string(c.Control) + " " + c.Input;
            EXPECT_EQ(bus.PendingCommand.Command, c.Command) << what;
            if (c.Command == 0)
                continue;
            EXPECT_EQ(bus.PendingCommand.Address, c.Address) << what;
            EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), c.Word) << what;
        }
    }
};

// The shadow interval keeps one decimal place scaled by 10: 15 becomes 150 and 2.5 becomes 25.
// 0.01 is refused, as are 7000 (above 6553.5) and non-numbers.
TEST_F(Family2cWrites, FactoryModelAndMpptControls) {
    check({
        {"Btn_ClearEnergy", "", C::EnergyReset, 0, 0},
        {"Btn_ClearEvent", "", C::WriteCoil, 24624, 0xFF00},
        {"Radio_RepairON", "", C::WriteCoil, 24609, 0xFF00},
        {"Radio_RepairOFF", "", C::WriteCoil, 24609, 0},
        {"Btn_ClearCloudRegister", "", C::ClearCloudRegister, 0, 0},
        {"Btn_PowerLimit2500", "", C::PowerLimit2500, 0, 0},
        {"Btn_ReturnToDefault1", "", C::ReturnToDefault, 0, 0},
        {"Label_GridLockON", "", C::WriteRegister, 48158, 0x8002},
        {"Label_GridLockOFF", "", C::WriteRegister, 48158, 0x0002},
        {"Radio_MpptParallelON", "", C::WriteCoil, 24693, 0xFF00},
        {"Btn_SaveData", "", C::WriteRegister, 24665, SaveWord},
        {"Radio_EUParallelON", "", C::WriteCoil, 24649, 0xFF00},
        {"Radio_EUEffOFF", "", C::WriteCoil, 24619, 0},
        {"Radio_AFCION", "", C::WriteCoil, 24652, 0xFF00},
        {"Combo_EUShadowMode", "4", C::WriteRegister, 48432, 4},
        {"Edit_EUShadowInterval", "15", C::WriteRegister, 48433, 150},
        {"Edit_EUShadowInterval", "2.5", C::WriteRegister, 48433, 25},
        {"Edit_EUShadowInterval", "abc", 0, 0, 0},
        {"Edit_EUShadowInterval", "7000", 0, 0, 0},
        {"Edit_EUShadowInterval", "0.01", 0, 0, 0},
        {"Radio_MPPTSwitchOFF3", "", C::WriteCoil, 24580, 0},
        {"Radio_MPPTSwitchON6", "", C::WriteCoil, 24583, 0xFF00},
    });
    // The refusal message names the accepted range, 0.0 to 6553.5, which is 65535 over 10.
    act({"Edit_EUShadowInterval", "abc", 0, 0, 0});
    EXPECT_EQ(dialogsShown.Messages, QStringList{QStringLiteral("Please input 0.0~6553.5")});
}

TEST_F(Family2cWrites, RelayControlsWriteTheChosenRelaysRegisters) {
    // Relay 1 is read first so the mask boxes show a word read from the device, which the merge
    // commands below build on.
    ASSERT_EQ(poll(PollSlot::RelayFunction1, -1), 0);
    const std::vector<WriteCase> relay1 = {
        {"Combo_MultiRelay1", "3", C::WriteRegister, 52738, 3},
        {"Edit_Relay1_FEW1", "17", C::WriteRegister, 52739, 17},
        {"Edit_Relay1_FEW3", "65535", C::WriteRegister, 52741, 65535},
        {"Combo_PowerPro1", "1", C::WriteRegister, 52742, 1},
        {"Edit_RelayOP1", "12.34", C::WriteRegister, 52743, 1234},
        {"Edit_RelayDuration1", "5", C::WriteRegister, 52744, 5},
        {"Edit_RelayMD1", "30", C::WriteRegister, 52745, 30},
        {"Edit_Relay1Temp1", "-5.5", C::WriteRegister, 52746, 0xFFC9},
        {"Check_Relay1AllFault", "", C::MergeRegisterBits, 52748, 0x0002},
        {"Check_Relay1AllError", "", C::MergeRegisterBits, 52748, 0x0000},
        {"Edit_Relay1_FEW1", "abc", 0, 0, 0},
        {"Edit_Relay1_FEW2", "70000", 0, 0, 0},
        {"Edit_Relay1_FEW3", "12a", 0, 0, 0},
    };
    check(relay1);
    // After relay 2 is chosen and read, the same controls address relay 2's registers, each 12
    // above relay 1's: 52738 becomes 52750, 52743 becomes 52755, 52746 becomes 52758 and 52748
    // becomes 52760.
    choose("Combo_SelectRelay", 1);
    ASSERT_EQ(poll(PollSlot::RelayFunction1, 1), 0);
    check({
        {"Combo_MultiRelay1", "0", C::WriteRegister, 52750, 0},
        {"Edit_RelayOP1", "1", C::WriteRegister, 52755, 100},
        {"Edit_Relay1Temp1", "45", C::WriteRegister, 52758, 450},
        {"Check_Relay1AllFault", "", C::MergeRegisterBits, 52760, 0x0000},
        {"Check_Relay1AllWarning", "", C::MergeRegisterBits, 52760, 0x0004},
    });
    // The value label turns red once its write is queued.
    EXPECT_EQ(colour("Label_RelayOP1"), ValueColour::Red);
}

// Polling any of the four panels only reads, and leaves the pending command slot empty.
TEST_F(Family2cWrites, ReadsQueueNothing) {
    for (PollSlot s :
         {PollSlot::RelayFunction1, PollSlot::Factory, PollSlot::K9MSetting, PollSlot::MPPTSwitch}) {
        ASSERT_EQ(poll(s, -1), 0);
        EXPECT_EQ(bus.PendingCommand.Command, 0);
    }
}

} // namespace
} // namespace hvn
