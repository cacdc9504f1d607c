// What the controls of the Main page queue into the one command slot, and what they refuse.
#include "tests/pages/main_page_fixture.h"
#include "tests/support/user_click.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace hvn {
namespace {

// Each radio queues command 5 at its own coil: 0xFF00 for the ON radio and 0 for the OFF one. The
// Remote pair uses coil 0x6000 and the other pairs use 24640 to 24642. The slot is cleared before
// every click, so each row sees only what its own click queued.
TEST_F(MainPageTest, CoilRadioButtonsQueueOnAClick) {
    const struct {
        const char *Radio;
        int Coil;
        std::uint16_t Value;
    } cases[] = {{"Radio_RemoteON", 0x6000, 0xFF00},    {"Radio_RemoteOFF", 0x6000, 0},
                 {"Radio_InsulatON", 24641, 0xFF00},    {"Radio_InsulatOFF", 24641, 0},
                 {"Radio_GroundCurrON", 24642, 0xFF00}, {"Radio_GroundCurrOFF", 24642, 0},
                 {"Radio_DcInjON", 24640, 0xFF00},      {"Radio_DcInjOFF", 24640, 0}};
    for (const auto &c : cases) {
        bus.PendingCommand.clear();
        test::UserClick(widget(c.Radio));
        EXPECT_EQ(bus.PendingCommand.Command, 5) << c.Radio;
        EXPECT_EQ(bus.PendingCommand.Address, c.Coil) << c.Radio;
        // The value goes through uint16 so that 0xFF00 compares as 65280, whatever the sign of the
        // slot's field.
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), c.Value) << c.Radio;
    }
}

TEST_F(MainPageTest, GroundFaultButtonsBuiltLaterWriteTheInsulationCoil) {
    // Another page's buttons, made after the Main page; they are bound once polling begins.
    auto *on = new QRadioButton(QStringLiteral("ON"), &root);
    on->setObjectName(QStringLiteral("Radio_GfONJapan"));
    auto *off = new QRadioButton(QStringLiteral("OFF"), &root);
    off->setObjectName(QStringLiteral("Radio_GfOFFJapan"));
    // The poll has to come first and has to report 0; the clicks below depend on what it does with
    // the buttons.
    EXPECT_EQ(poll(PollSlot::TestValue), 0);
    for (auto *radio : {on, off}) {
        bus.PendingCommand.clear();
        test::UserClick(radio);
        EXPECT_EQ(bus.PendingCommand.Command, 5);
        // Both buttons land on 24641, the same coil as the Radio_InsulatON/OFF pair in the test
        // above.
        EXPECT_EQ(bus.PendingCommand.Address, 24641);
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), radio == on ? 0xFF00 : 0);
    }
}

// One row of the Enter table: the edit, the typed text, the power multiplier set first, the
// command, address and value expected in the slot, and the label that must turn red.
struct EnterCase {
    const char *Edit;
    const char *Text;
    int PowerMultiplier;
    std::int32_t Command;
    std::int32_t Address; // -1: the address is not set
    int Value;
    const char *RedLabel;
};

// The rows show that scaling drops the remainder instead of rounding. 24.95 gives 249, 1.25 gives
// 12, and 5009 under a multiplier of 10 gives 500. Edit_MaxPower gives 330 for 3300 under 10 and 5
// for 5000 under 1000.
TEST_F(MainPageTest, EnterInASettingEditQueuesTheScaledValueAndPaintsItsLabelRed) {
    // One row per edit: its register, scale and label (how text becomes a word is the machinery's table).
    const EnterCase cases[] = {
        {"Edit_ConstVolt", "24.95", 1, 6, 829, 249, "Label_ConstVolt"},
        {"Edit_MaxIacPhase", "12.5", 1, 6, 48165, 1250, "Label_MaxIacPhase"},
        {"Edit_MaxApparentPower", "5009", 10, 6, 48166, 500, "Label_MaxApparentPower"},
        {"Edit_RLimit", "500", 1, 6, 33584, 500, "Label_RLimit"},
        {"Edit_GroundCurrAmp", "1.25", 1, 6, 33593, 12, "Label_GroundCurrAmp"},
        {"Edit_GroundCurrTime", "2.5", 1, 6, 33594, 25, "Label_GroundCurrTime"},
        {"Edit_DcInjAmp", "0.35", 1, 6, 33576, 35, "Label_DcInjAmp"},
        {"Edit_DcInjTime", "2.5", 1, 6, 33577, 25, "Label_DcInjTime"},
        {"Edit_LifeEnergy", "1234.5", 1, 300, 0, 12345, "Label_TotalWh"},
        {"Edit_MaxPower", "3300", 10, 6, 33595, 330, "Label_MaxPower"},
        {"Edit_MaxPower", "5000", 1000, 6, 33595, 5, "Label_MaxPower"},
    };
    for (const EnterCase &c : cases) {
        scale.PowerMultiplier = c.PowerMultiplier;
        bus.PendingCommand.clear();
        // A sentinel of -1 that each row's command must overwrite with a real address. The
        // overwrite includes 0 for Edit_LifeEnergy's command 300.
        bus.PendingCommand.Address = -1;
        // Blue first, so the Red checked below can only come from the Enter.
        SetValueColour(static_cast<QLabel *>(widget(c.RedLabel)), ValueColour::Blue);
        auto *edit = static_cast<QLineEdit *>(widget(c.Edit));
        edit->setText(QLatin1String(c.Text));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(bus.PendingCommand.Command, c.Command) << c.Edit << " " << c.Text;
        EXPECT_EQ(bus.PendingCommand.Address, c.Address) << c.Edit << " " << c.Text;
        EXPECT_EQ(bus.PendingCommand.Value, static_cast<std::int16_t>(c.Value)) << c.Edit << " " << c.Text;
        EXPECT_EQ(colour(c.RedLabel), ValueColour::Red) << c.Edit << " " << c.Text;
    }
    EXPECT_TRUE(dialogsShown.Messages.isEmpty());
}

// Each refused word falls outside 0 to 65535 once scaled. 7000 in tenths is 70000, 70000 exceeds
// 65535, 655360 under a multiplier of 10 is 65536, and 999 under 1000 is 0, below the minimum of
// 1000. Non-numeric and empty text are refused as well, each with exactly one message naming the
// range.
TEST_F(MainPageTest, ValuesThatDoNotFitTheRegisterAreRefusedAndNothingIsQueued) {
    const struct {
        const char *Edit;
        const char *Text;
        int PowerMultiplier;
        const char *Message;
    } cases[] = {
        {"Edit_LifeEnergy", "7000", 10, "Please input 0.0~6553.5"},
        {"Edit_RLimit", "70000", 10, "Please input 0~65535"},
        {"Edit_DcInjAmp", "abc", 10, "Please input 0.00~655.35"},
        {"Edit_GroundCurrTime", "", 10, "Please input 0.0~6553.5"},
        {"Edit_MaxApparentPower", "655360", 10, "Please input 0~655350"},
        // 999 W would be written as 0 under the device's power multiplier.
        {"Edit_MaxPower", "999", 1000, "Please input 1000~65535000"},
    };
    // The slot is not cleared between rows, so a row that queued anything would also fail every
    // row after it.
    for (const auto &c : cases) {
        scale.PowerMultiplier = c.PowerMultiplier;
        dialogsShown.Messages.clear();
        auto *edit = static_cast<QLineEdit *>(widget(c.Edit));
        edit->setText(QLatin1String(c.Text));
        // Key_Enter here and Key_Return elsewhere: a shown message proves the edit handled this
        // key too.
        QTest::keyClick(edit, Qt::Key_Enter);
        EXPECT_EQ(bus.PendingCommand.Command, 0) << c.Edit << " " << c.Text;
        EXPECT_EQ(dialogsShown.Messages, QStringList{QLatin1String(c.Message)}) << c.Edit << " " << c.Text;
    }
}

// With broadcast chosen, the same 3300 is queued as command 595 in watts as typed, not scaled to
// 330 under the multiplier of 10 as a single-device write is.
TEST_F(MainPageTest, MaxPowerIsBroadcastInWattsAndNeedsAnAccessCode) {
    auto *edit = static_cast<QLineEdit *>(widget("Edit_MaxPower"));
    scale.PowerMultiplier = 10;
    broadcast = true;
    edit->setText(QStringLiteral("3300"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bus.PendingCommand.Command, 595);
    EXPECT_EQ(bus.PendingCommand.Address, 33595);
    EXPECT_EQ(bus.PendingCommand.Value, 3300);

    bus.PendingCommand.clear();
    SetValueColour(static_cast<QLabel *>(widget("Label_MaxPower")), ValueColour::Blue);
    access = false; // a wrong code: nothing queued, the label stays as it was
    // The edit still holds the accepted 3300, so only the access check can refuse, on both the
    // broadcast and the single-device path.
    for (const bool all : {true, false}) {
        broadcast = all;
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(bus.PendingCommand.Command, 0);
        EXPECT_EQ(colour("Label_MaxPower"), ValueColour::Blue);
    }
}

// Twelve characters are refused; thirteen queue command 311 and paint Label_KavelSN red. A hidden
// edit still acts on Return.
TEST_F(MainPageTest, NewSerialNumberNeedsThirteenCharacters) {
    auto *edit = static_cast<QLineEdit *>(widget("Edit_KeySN"));
    EXPECT_TRUE(edit->isHidden());
    bus.PendingCommand.Address = 77;
    edit->setText(QStringLiteral("ABCDEFGHIJKL"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bus.PendingCommand.Command, 0);
    edit->setText(QStringLiteral("ABCDEFGHIJKLM"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bus.PendingCommand.Command, 311);
    EXPECT_EQ(bus.PendingCommand.Address, 0) << "nothing of an earlier command stays";
    EXPECT_EQ(colour("Label_KavelSN"), ValueColour::Red);
}

// The click queues the opposite of invRemoteOn at coil 0x6000 and shows the requested state in the
// accessible name before any read. It leaves invRemoteOn itself as it was.
TEST_F(MainPageTest, RemotePictureAsksForTheOtherStateAndShowsItAtOnce) {
    auto *picture = widget("Image_InvRemote");
    for (const std::uint8_t state : {0, 1}) {
        invRemoteOn = state;
        bus.PendingCommand.clear();
        QTest::mouseClick(picture, Qt::LeftButton);
        EXPECT_EQ(bus.PendingCommand.Command, 5);
        EXPECT_EQ(bus.PendingCommand.Address, 0x6000);
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), state ? 0 : 0xFF00);
        EXPECT_EQ(picture->accessibleName(), state ? QStringLiteral("OFF") : QStringLiteral("ON"));
        EXPECT_EQ(invRemoteOn, state);
    }
}

// The command follows the check state the left click leaves. Checking queues command 10 with
// address and value 0. Unchecking queues command 6 at 825 with 0xFFFF. Address 11 and value 22 are
// sentinels the first command must clear.
TEST_F(MainPageTest, ConstantVoltageBoxActsOnTheStateItsClickLeaves) {
    auto *box = static_cast<QCheckBox *>(widget("Check_ConstVolt"));
    bus.PendingCommand.Address = 11;
    bus.PendingCommand.Value = 22;
    box->setChecked(false);
    QTest::mousePress(box, Qt::RightButton);
    QTest::mouseRelease(box, Qt::RightButton);
    EXPECT_EQ(bus.PendingCommand.Command, 0) << "a right click commits nothing";
    test::UserClick(box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(bus.PendingCommand.Command, 10);
    EXPECT_EQ(bus.PendingCommand.Address, 0);
    EXPECT_EQ(bus.PendingCommand.Value, 0);
    test::UserClick(box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(bus.PendingCommand.Command, 6);
    EXPECT_EQ(bus.PendingCommand.Address, 825);
    EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), 0xFFFF);
}

// Each click replaces the waiting command whole, so the preset address and value come back as 0.
// Only the two protocol pictures have a label to turn red.
TEST_F(MainPageTest, ButtonsAndProtocolPicturesQueueTheirCommandsOnly) {
    const struct {
        const char *Control;
        std::int32_t Command;
        const char *RedLabel;
    } cases[] = {{"Btn_Unlock", 166, nullptr},
                 {"Btn_StrCurrentEnableDC12", 1931, nullptr},
                 {"Image_KavelSun", 800, "Label_InvProtocol"},
                 {"Image_SunKavel", 801, "Label_InvProtocol"}};
    for (const auto &c : cases) {
        bus.PendingCommand.Command = 6; // another command waits: nothing of it stays
        bus.PendingCommand.Address = 33576;
        bus.PendingCommand.Value = 35;
        QTest::mouseClick(widget(c.Control), Qt::LeftButton);
        EXPECT_EQ(bus.PendingCommand.Command, c.Command) << c.Control;
        EXPECT_EQ(bus.PendingCommand.Address, 0) << c.Control;
        EXPECT_EQ(bus.PendingCommand.Value, 0) << c.Control;
        if (c.RedLabel) {
            EXPECT_EQ(colour(c.RedLabel), ValueColour::Red) << c.Control;
        }
    }
}

TEST_F(MainPageTest, ProtocolLabelStandsInTheTopBarAndTurnsBoldWhileAPictureIsHovered) {
    auto *protocol = static_cast<QLabel *>(widget("Label_InvProtocol"));
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->parentWidget(), widget("Group_Top"));
    EXPECT_EQ(protocol->text(), QStringLiteral("???"));
    EXPECT_TRUE(protocol->font().underline());
    EXPECT_EQ(colour("Label_InvProtocol"), ValueColour::Green);
    EXPECT_FALSE(widget("Image_KavelSun")->isHidden());
    EXPECT_TRUE(widget("Image_SunKavel")->isHidden());

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget("Image_KavelSun"), &enter);
    EXPECT_TRUE(protocol->font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget("Image_KavelSun"), &leave);
    EXPECT_FALSE(protocol->font().bold());
    EXPECT_FALSE(protocol->font().underline());
}

} // namespace
} // namespace hvn
