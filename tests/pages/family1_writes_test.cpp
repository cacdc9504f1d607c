// What each control of the configuration page queues, or why it queues nothing.
#include "link/command_codes.h"
#include "panels/picture_button.h"
#include "tests/pages/family1_fixture.h"
#include "tests/support/user_click.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace hvn {
namespace {

namespace C = PendingCommandCode;

struct WriteCase {
    // Object name of the widget that act() drives.
    const char *Control;
    const char *Input; // typed text, or the combo item's text; empty for a press or click
    // When this is 0, the check expects exactly one shown message and ignores Address and Word.
    int Command;       // 0: nothing queued, a message shown
    int Address;
    // The 16-bit word expected in the queued command's Value.
    int Word;
};

class ConfigWrites : public ConfigPageTest {
public:
    void SetUp() override {
        ConfigPageTest::SetUp();
        // The rapid-shutdown radios write over what they show: device 1's word read once.
        chain.setHolding(1, 48173, 0);
        // Device 1's word is zero, so ON merges to 8 and OFF to 0, as the table expects.
        ASSERT_EQ(poll(PollSlot::RapidShutdown), 0);
    }
    void act(const WriteCase &c) {
        // Both records are cleared so each case sees only the command and messages it caused
        // itself.
        bus.PendingCommand.clear();
        dialogsShown.Messages.clear();
        QWidget *w = widget(QLatin1String(c.Control));
        ASSERT_NE(w, nullptr) << c.Control;
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(QString::fromUtf8(c.Input));
            // A line edit with a limited writer gets its text posted to that writer, and any other
            // edit submits with the Return key.
            if (LimitedEntryWriter *limited = page->limitedWriter(edit->objectName()))
                limited->post(edit->text());
            else
                QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int item = combo->findText(QString::fromUtf8(c.Input));
            // A combo item text missing from the list fails the case instead of choosing index -1.
            ASSERT_GE(item, 0) << c.Control << " " << c.Input;
            combo->setCurrentIndex(item);
            // setCurrentIndex alone does not emit activated, so the signal is emitted as a user's
            // choice would.
            emit combo->activated(item);
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            button->click();
        } else {
            // Radios, picture buttons and other widgets get a simulated mouse click.
            test::UserClick(w);
        }
    }
};

TEST_F(ConfigWrites, EachControlQueuesItsWriteOrRefusesTheText) {
    // Worked scalings from the rows: 0.5 gives 50 and 0.1 gives 10 (times 100), and 265.5 gives
    // 2655 (times 10). 7000 times 10 is 70000, which is over 65535, so it is refused. 0.001 times
    // 100 is 0, which is refused. FHighOFFSlow 70 and 700 both give 6500. FLowOFFSlow 44 and -1
    // both give 4500. FLowOFFSlowTime 650 gives 60000, while 599.99 gives 59999.
    const std::vector<WriteCase> cases = {
        {"Edit_ReclosureSet", "0.5", C::WriteRegister, 48154, 50},
        {"Edit_ReclosureSet", "abc", 0, 0, 0},
        {"Edit_InverterID", "12", C::WriteRegister, 48163, 12},
        {"Combo_Baudrate", "38400", C::WriteRegister, 33821, 4},
        {"Combo_LanguageSelect", "Spanish", C::WriteRegister, 48162, 4},
        {"Edit_UHighOff2", "265.5", C::WriteRegister, 33564, 2655},
        {"Edit_UHighOffTime2", "0.1", C::WriteRegister, 33565, 10},
        {"Edit_UHighOFF", "230", C::WriteRegister, 33552, 2300},
        {"Edit_UHighOFFTime", "0.2", C::WriteRegister, 33553, 20},
        {"Edit_UHighOFFSlow", "7000", 0, 0, 0}, // 70000 does not fit
        {"Edit_UHighOFFSlow", "700", C::WriteRegister, 33558, 7000},
        {"Edit_UHighOFFTime", "0.001", 0, 0, 0}, // not 0, but scales to 0
        {"Edit_FHighOFFSlow", "70", C::WriteRegister, 33610, 6500},
        {"Edit_FHighOFFSlow", "700", C::WriteRegister, 33610, 6500},
        {"Edit_FHighONSlow", "700", C::WriteRegister, 33612, 6500},
        {"Edit_FLowOFFSlow", "44", C::WriteRegister, 33613, 4500},
        {"Edit_FLowOFFSlow", "-1", C::WriteRegister, 33613, 4500},
        {"Edit_FLowOFFSlow", "50", C::WriteRegister, 33613, 5000},
        {"Edit_FLowOFFSlow", "400", C::WriteRegister, 33613, 40000},
        {"Edit_FLowOFFSlow", "abc", 0, 0, 0},
        {"Edit_FLowOFFSlowTime", "650", C::WriteRegister, 33614, 60000},
        {"Edit_FLowOFFSlowTime", "599.99", C::WriteRegister, 33614, 59999},
        {"Edit_CommProDisTime", "300", C::WriteRegister, 25413, 300},
        {"Radio_CommProtectionON", "", C::WriteRegister, 25412, 1},
        {"Radio_CommProtectionOFF", "", C::WriteRegister, 25412, 0},
        {"Combo_EPO1_Mode", "Normal Open", C::WriteRegister, 33603, 1},
        {"Radio_3P3W", "", C::WriteCoil, 24649, 0xFF00},
        {"Radio_3P4W", "", C::WriteCoil, 24649, 0},
        {"Btn_WifiReset", "", C::WriteRegister, 60753, 6},
        {"Btn_WifiReturnDefault", "", C::WriteRegister, 60753, 25},
        {"Combo_MaxApparentPowerQ480ZK", "125KW/132KVA/127.5A", C::SetMaxApparentPower, 24858, 1},
        {"Combo_AcCoupling_DcMode", "OFF", C::WriteCoil, 24594, 0xFF00},
        {"Combo_AcCoupling_C87152TestMode", "ON", C::SetC87152TestMode, 25675, 1},
        {"Combo_JapanPowerRating", "GT10.2RAC", C::WriteRegister, 33597, 45220},
        {"Radio_RapidShutdownON", "", C::MergeRegisterBits, 48173, 8},
        {"Radio_RapidShutdownOFF", "", C::MergeRegisterBits, 48173, 0},
        {"Btn_ClearLog", "", C::WriteCoil, 24624, 0xFF00},
    };
    for (const WriteCase &c : cases) {
        act(c);
        const std::string what = std::string(c.Control) + " " + c.Input;
        // The command code is checked for every case first, so a refused text that still queued
        // something fails here.
        EXPECT_EQ(bus.PendingCommand.Command, c.Command) << what;
        if (c.Command == 0) {
            EXPECT_EQ(dialogsShown.Messages.size(), 1) << what;
            continue;
        }
        EXPECT_TRUE(dialogsShown.Messages.isEmpty()) << what;
        EXPECT_EQ(bus.PendingCommand.Address, c.Address) << what;
        // Value is narrowed to 16 bits to match the word column; for example, the coil rows expect
        // 0xFF00 for on.
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), c.Word) << what;
    }
}

// Value2 is the merge mask: 8 is bit 3 alone, so the device's other bits are left as read.
TEST_F(ConfigWrites, RapidShutdownMergesOnlyBitThree) {
    act({"Radio_RapidShutdownON", "", 0, 0, 0});
    EXPECT_EQ(bus.PendingCommand.Value2, 8);
}

TEST_F(ConfigWrites, QueuedWritesPaintTheirLabelRedUntilTheNextRead) {
    act({"Edit_UHighOFF", "230", 0, 0, 0});
    EXPECT_EQ(colour("Label_UHighOFF"), ValueColour::Red);
    act({"Combo_AcCoupling_DcMode", "ON", 0, 0, 0});
    EXPECT_EQ(colour("Label_AcCoupling_DcMode"), ValueColour::Red);
    act({"Radio_CommProtectionON", "", 0, 0, 0});
    // The protection radio leaves the distance-time label blue, because the red paint goes only to
    // the label of the setting written.
    EXPECT_EQ(colour("Label_CommProDisTime"), ValueColour::Blue);
    bus.PendingCommand.clear();
    chain.setCoil(1, 24594, false);
    // Reading the coil back clears the red: the label takes the flag colour and loses its value
    // colour.
    poll(PollSlot::AcCouplingTest);
    EXPECT_EQ(flag("Label_AcCoupling_DcMode"), FlagColour::Set);
    EXPECT_EQ(colour("Label_AcCoupling_DcMode"), ValueColour::None);
}

TEST_F(ConfigWrites, SwitchPictureQueuesTheToggleOfItsString) {
    act({"Image_StringSwitch18", "", 0, 0, 0});
    // Before any switch word has been read, the picture has nothing to toggle and queues no
    // command.
    EXPECT_EQ(bus.PendingCommand.Command, 0) << "no switch read yet";
    for (int reg = 48944; reg <= 48947; ++reg)
        chain.setHolding(1, reg, 0);
    // The four words from 48944 to 48947 are read as zero, which gives the pictures a switch
    // state.
    ASSERT_EQ(poll(PollSlot::PVArrayWiring), 0);
    act({"Image_StringSwitch18", "", 0, 0, 0});
    EXPECT_EQ(bus.PendingCommand.Command, C::ToggleStringSwitch);
    // Switch 18 queues the value 17, one less than its number.
    EXPECT_EQ(bus.PendingCommand.Value, 17);
}

} // namespace
} // namespace hvn
