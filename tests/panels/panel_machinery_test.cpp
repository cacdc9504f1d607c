// The panel machinery on a plain widget: field decoding, the poll item contract, paged windows, and the
// write bindings (typed values, combo choices, presses, bit fields) - against the simulated device.
#include "tests/panels/panel_fixture.h"
#include "tests/support/user_click.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {
namespace {

using PanelMachinery = PanelFixture;

// A Label_A or Label_B field on the given word, with default decoding, so the label shows the
// plain word, for example "11".
FieldDecode labelField(const char *label, int word) {
    return field(QLatin1String(label), word);
}

// The first argument matches the read function the tests pair it with: 4 with setInput for
// register 100, 3 with setHolding for register 200. One request per block, so a full read is two
// requests.
PanelDescription twoBlocks() {
    PanelDescription p = panel({QStringLiteral("Group_Test")}, QStringLiteral("Test..."));
    p.Blocks.push_back(block(4, 100, 1, {labelField("Label_A", 0)}));
    p.Blocks.push_back(block(3, 200, 1, {labelField("Label_B", 0)}));
    return p;
}

// A nonzero stop flag makes poll return 1 with no request. A queued command or a hidden panel
// makes it return 0 with no request. Only the last case reads both blocks.
TEST_F(PanelMachinery, PollItemContractDecidesWhetherAnythingIsRead) {
    chain.setInput(1, 100, 11);
    chain.setHolding(1, 200, 22);
    BoundPanel item(twoBlocks(), &root, context());
    struct Case {
        const char *What;
        std::uint8_t Stop;
        std::int32_t Queued;
        bool Hidden;
        int Result, Requests;
    } cases[] = {{"stop flag", 1, 0, false, 1, 0},
                 {"command queued", 0, 6, false, 0, 0},
                 {"panel hidden", 0, 0, true, 0, 0},
                 {"reads", 0, 0, false, 0, 2}};
    for (const Case &c : cases) {
        link.Serial->Writes.clear();
        // Each case sets the pending command and the hidden flag again. Because the reading case
        // comes last, the label checks after the loop see its values.
        bus.PendingCommand.Command = c.Queued;
        panel->setHidden(c.Hidden);
        EXPECT_EQ(item.poll(bus, c.Stop), c.Result) << c.What;
        EXPECT_EQ(requests(), c.Requests) << c.What;
    }
    // A poll that reads puts the panel's text into status slot 2.
    EXPECT_EQ(host.Status.value(2), QStringLiteral("Test..."));
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("11"));
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("22"));
}

TEST_F(PanelMachinery, PanelOnAPageThatIsNotShownStillCountsAsShown) {
    // The window is never shown here, so isVisible() is false for everything; the panel's own flag decides.
    chain.setInput(1, 100, 5);
    chain.setHolding(1, 200, 6);
    BoundPanel item(twoBlocks(), &root, context());
    ASSERT_FALSE(panel->isVisible());
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("5"));
}

TEST_F(PanelMachinery, InvalidReplyKeepsTheLabelAndTheNextBlockIsStillRead) {
    chain.setHolding(1, 200, 22); // input 100 is unmapped: exception reply
    BoundPanel item(twoBlocks(), &root, context());
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("??"));
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("22"));
}

// One block's replies spoilt while the other block's stay good: ten reads of the spoilt block in a row turn
// its label "??" in red, the other label stays live; the first good read brings the value back in blue.
// An exception reply is an answer: the label never turns red.
TEST_F(PanelMachinery, TenUnusableReadsOfABlockMarkItsLabelsStale) {
    struct Case {
        const char *What;
        sim::FaultKind Kind;
        int Value;
        bool Stale;
    };
    // Value tunes each fault kind, for example how many bytes to add or cut. Only the exception
    // reply counts as an answer and leaves the value in place.
    const Case cases[] = {
        {"no reply", sim::FaultKind::NoReply, 0, true},
        {"bad CRC", sim::FaultKind::BadCrc, 0, true},
        {"trailing byte", sim::FaultKind::TrailingBytes, 1, true},
        {"truncated reply", sim::FaultKind::TruncatedReply, 2, true},
        {"another slave ID", sim::FaultKind::WrongSlaveId, 0, true},
        {"another function", sim::FaultKind::WrongFunction, 0, true},
        {"leading byte", sim::FaultKind::LeadingByte, 0xFF, true},
        {"exception reply", sim::FaultKind::ExceptionReply, 2, false},
    };
    chain.setInput(1, 100, 3540);
    chain.setHolding(1, 200, 22);
    for (const Case &c : cases) {
        // A new bound panel per case starts its failure count from zero. Its first good read must
        // show 3540, which is why the end of each case sets register 100 back to 3540.
        BoundPanel item(twoBlocks(), &root, context());
        ASSERT_EQ(item.poll(bus, 0), 0);
        ASSERT_EQ(label("Label_A")->text(), QStringLiteral("3540")) << c.What;
        sim::Fault f;
        f.Kind = c.Kind;
        f.Value = c.Value;
        // The fault hits only register 100, so block 200 keeps reading well and Label_B stays blue
        // throughout.
        f.Register = 100;
        chain.addFault(f);
        for (int i = 1; i <= 9; ++i)
            ASSERT_EQ(item.poll(bus, 0), 0);
        EXPECT_EQ(label("Label_A")->text(), QStringLiteral("3540")) << c.What << ": nine reads keep it";
        EXPECT_EQ(GetValueColour(label("Label_A")), ValueColour::Blue) << c.What;
        ASSERT_EQ(item.poll(bus, 0), 0);
        EXPECT_EQ(label("Label_A")->text(), c.Stale ? QStringLiteral("??") : QStringLiteral("3540"))
            << c.What;
        EXPECT_EQ(GetValueColour(label("Label_A")), c.Stale ? ValueColour::Red : ValueColour::Blue) << c.What;
        EXPECT_EQ(label("Label_B")->text(), QStringLiteral("22")) << c.What;
        EXPECT_EQ(GetValueColour(label("Label_B")), ValueColour::Blue) << c.What;

        // Faults would pile up from case to case without this. The new value 3541 proves the label
        // shows a fresh read and not the old text.
        chain.clearFaults();
        chain.setInput(1, 100, 3541);
        ASSERT_EQ(item.poll(bus, 0), 0);
        EXPECT_EQ(label("Label_A")->text(), QStringLiteral("3541")) << c.What;
        EXPECT_EQ(GetValueColour(label("Label_A")), ValueColour::Blue) << c.What;
        chain.setInput(1, 100, 3540);
    }
}

TEST_F(PanelMachinery, TransportFailureEndsTheItemAndLeavesTheRestUnread) {
    chain.setInput(1, 100, 11);
    chain.setHolding(1, 200, 22);
    auto answer = link.Serial->OnWrite;
    link.Serial->OnWrite = [answer](test::ScriptedSerial &s, const QByteArray &w) {
        answer(s, w);
        s.FailWrite = true; // the port fails after the first frame
    };
    BoundPanel item(twoBlocks(), &root, context());
    EXPECT_EQ(item.poll(bus, 0), 1);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("11"));
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("??"));
}

TEST_F(PanelMachinery, PagedWindowIsUsedOnlyWhenItEchoesThePageWritten) {
    chain.withDevice(0, [](sim::SimDevice &d) {
        sim::PageSelector &s = d.Selectors[800];
        // With Echo off, word 0 of each window is exactly the data below. Page 65's window carries
        // 64, not the page written, so its read is not used.
        s.Echo = false; // the test gives word 0 itself
        s.Pages[64] = {0x0140, 4000};
        s.Pages[65] = {64, 3990}; // a window that still shows page 64
        s.Pages[66] = {66, 7800};
        return 0;
    });
    PanelDescription p;
    p.Panels = {QStringLiteral("Group_Test")};
    for (std::uint16_t page : {64, 65, 66}) {
        // The value is word 1 of the two-word window, and word 0 carries the echoed page. Pages 64
        // and 66 both write Label_A, so page 66, read last, decides it: 7800.
        RegisterBlock b = block(4, 1056, 2, {labelField(page == 65 ? "Label_B" : "Label_A", 1)});
        b.Selectors.push_back(SelectorWrite{800, page, true});
        p.Blocks.push_back(b);
    }
    BoundPanel item(p, &root, context());
    EXPECT_EQ(item.poll(bus, 0), 0);
    // Three pages times two frames. Register 800 is left at the last page written, 66.
    EXPECT_EQ(requests(), 6); // each page: the selector write, then the window
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("7800"));
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("??"));
    EXPECT_EQ(chain.holding(1, 800), std::optional<std::uint16_t>(66));
}

TEST_F(PanelMachinery, ReadsSetRadioButtonsWithoutQueueingAWrite) {
    PanelDescription p;
    p.Panels = {QStringLiteral("Group_Test")};
    p.Blocks.push_back(
        block(1, 24640, 1, {coilPair(QStringLiteral("Radio_AON"), QStringLiteral("Radio_AOFF"))}));
    ControlWriter w;
    w.Control = QStringLiteral("Radio_AON");
    w.On = Trigger::Click;
    w.Command = 5;
    w.Address = 24640;
    w.From = ValueFrom::Fixed;
    w.Fixed = 0xFF00;
    p.Writers.push_back(w);
    BoundPanel item(p, &root, context());
    PanelWriters writers(p.Writers, &root, bus, context());
    auto *on = root.findChild<QRadioButton *>(QStringLiteral("Radio_AON"));
    auto *off = root.findChild<QRadioButton *>(QStringLiteral("Radio_AOFF"));
    // Every read checks one radio and unchecks the other to match the coil, yet queues no command,
    // so a check set by a read does not fire the Click writer.
    for (const bool coil : {true, false, true}) {
        chain.setCoil(1, 24640, coil);
        EXPECT_EQ(item.poll(bus, 0), 0);
        EXPECT_EQ(on->isChecked(), coil);
        EXPECT_EQ(off->isChecked(), !coil);
        EXPECT_EQ(bus.PendingCommand.Command, 0);
    }
    // A right-button press commits nothing; a click on a checked button still queues the write.
    QTest::mousePress(on, Qt::RightButton);
    QTest::mouseRelease(on, Qt::RightButton);
    EXPECT_EQ(bus.PendingCommand.Command, 0);
    // The last read left Radio_AON checked, so this shows that a left click on a checked button
    // still queues the fixed 0xFF00 write with command 5.
    test::UserClick(on);
    EXPECT_EQ(bus.PendingCommand.Command, 5);
    EXPECT_EQ(bus.PendingCommand.Address, 24640);
    EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), 0xFF00);
}

// Every typed value -> register word case of the machinery, whatever page uses it.
struct TypedCase {
    const char *Text;
    ValueFrom From;
    // For TypedFloat the text is multiplied and then truncated: "24.95" times 10 is 249.5, which
    // becomes 249. For TypedInt it is divided by the power multiplier: "5009" divided by 10 is
    // 500, and "5000" divided by 1000 is 5.
    int Scale; // multiply for decimals, divisor (power multiplier) for integers
    bool SignedRegister;
    bool Queued;
    int Value;           // when queued
    // The refusal message names the range the scaled 16-bit word allows: 0~65535 unsigned or
    // -32768~32767 signed, divided back by the scale, for example 0.0~6553.5 for a float with
    // scale 10, or 0~655350 for an integer divided by 10.
    const char *Message; // when refused
    Parsing Parse = Parsing::Strict;
    // Min and Max are in register units and are shown divided by the scale: -200~200 with scale 10
    // is named "-20.0~20.0", and -20.1 becomes -201 and is refused.
    std::int32_t Min = 0, Max = 0; // an own range when they differ
    // When not empty, it is shown in place of the named range.
    const char *OwnMessage = "";
};

TEST_F(PanelMachinery, EnterQueuesTheScaledValueOrRefusesItNamingTheRange) {
    const auto lenient = Parsing::Lenient;
    // Lenient parsing reads a leading "$" as hex ("$10" is 16) and allows a leading space. Text it
    // cannot read becomes 0 ("12abc", "2.55x"). The range check still applies, so "0.01" with
    // scale 10 is not 0 yet scales to 0 and is refused.
    const TypedCase cases[] = {
        {"24.95", ValueFrom::TypedFloat, 10, false, true, 249, ""},
        {"24.9", ValueFrom::TypedFloat, 10, false, true, 249, ""},
        {"2.5", ValueFrom::TypedFloat, 10, false, true, 25, ""},
        {"0.35", ValueFrom::TypedFloat, 100, false, true, 35, ""},
        {"1.25", ValueFrom::TypedFloat, 10, false, true, 12, ""},
        {"12.345", ValueFrom::TypedFloat, 100, false, true, 1234, ""},
        {"1234,5", ValueFrom::TypedFloat, 10, false, true, 12345, ""},
        {"-3276.8", ValueFrom::TypedFloat, 10, true, true, -32768, ""},
        {"3300", ValueFrom::TypedInt, 10, false, true, 330, ""},
        {"5009", ValueFrom::TypedInt, 10, false, true, 500, ""},
        {"5000", ValueFrom::TypedInt, 1000, false, true, 5, ""},
        {"-5", ValueFrom::TypedInt, 1, true, true, -5, ""},
        {"0", ValueFrom::TypedInt, 1000, false, true, 0, ""},
        {"0.00", ValueFrom::TypedFloat, 100, false, true, 0, ""},
        {"7000", ValueFrom::TypedFloat, 10, false, false, 0, "Please input 0.0~6553.5"},
        {"abc", ValueFrom::TypedFloat, 100, false, false, 0, "Please input 0.00~655.35"},
        {"", ValueFrom::TypedFloat, 10, false, false, 0, "Please input 0.0~6553.5"},
        {"-1", ValueFrom::TypedInt, 1, false, false, 0, "Please input 0~65535"},
        {"70000", ValueFrom::TypedInt, 1, false, false, 0, "Please input 0~65535"},
        {"12.5", ValueFrom::TypedInt, 1, false, false, 0, "Please input 0~65535"},
        {"655360", ValueFrom::TypedInt, 10, false, false, 0, "Please input 0~655350"},
        {"40000", ValueFrom::TypedInt, 1, true, false, 0, "Please input -32768~32767"},
        // Not 0, but 0 once scaled: refused naming the smallest value that is not 0.
        {"999", ValueFrom::TypedInt, 1000, false, false, 0, "Please input 1000~65535000"},
        {"0.04", ValueFrom::TypedFloat, 10, false, false, 0, "Please input 0.1~6553.5"},
        {"-0.04", ValueFrom::TypedFloat, 10, true, false, 0, "Please input -3276.8~-0.1"},
        // Lenient reading: hex, unreadable text as 0.
        {"12abc", ValueFrom::TypedInt, 1, false, true, 0, "", lenient},
        {"$10", ValueFrom::TypedInt, 1, false, true, 16, "", lenient},
        {"abc", ValueFrom::TypedInt, 1, false, true, 0, "", lenient},
        {"2.55x", ValueFrom::TypedFloat, 10, false, true, 0, "", lenient},
        {" 2.55", ValueFrom::TypedFloat, 10, false, true, 25, "", lenient},
        {"70000", ValueFrom::TypedInt, 1, false, false, 0, "Please input 0~65535", lenient},
        {"1e30", ValueFrom::TypedFloat, 10, false, false, 0, "Please input 0.0~6553.5", lenient},
        {"0.01", ValueFrom::TypedFloat, 10, false, false, 0, "Please input 0.1~6553.5", lenient},
        // An own range, with the range named or with the writer's own message.
        {"32", ValueFrom::TypedInt, 1, false, true, 32, "", Parsing::Strict, 1, 32},
        {"33", ValueFrom::TypedInt, 1, false, false, 0, "Please input 1~32", Parsing::Strict, 1, 32},
        {"0", ValueFrom::TypedInt, 1, false, false, 0, "Please input 1~32", Parsing::Strict, 1, 32},
        {"-20.1", ValueFrom::TypedFloat, 10, true, false, 0, "Please input -20.0~20.0", Parsing::Strict, -200,
         200},
        {"5", ValueFrom::TypedInt, 1, false, false, 0, "Input 10 to 20", Parsing::Strict, 10, 20,
         "Input 10 to 20"},
    };
    auto *edit = root.findChild<QLineEdit *>(QStringLiteral("Edit_A"));
    for (const TypedCase &c : cases) {
        // Integers are divided by this power multiplier. Floats use 1, so dividing by the power
        // leaves their multiplied value unchanged.
        device.ScaleFactors.PowerMultiplier = c.From == ValueFrom::TypedInt ? c.Scale : 1;
        ControlWriter w;
        w.Control = QStringLiteral("Edit_A");
        w.Address = 33576;
        w.From = c.From;
        w.Multiply = c.Scale;
        w.DivideBy = Factor::Power;
        w.SignedRegister = c.SignedRegister;
        w.Parse = c.Parse;
        w.OwnRange = c.Min != c.Max;
        w.Min = c.Min;
        w.Max = c.Max;
        w.RangeMessage = QString::fromLatin1(c.OwnMessage);
        w.RedLabel = QStringLiteral("Label_A");
        // A fresh writer per case, bound to the same edit. The object goes out of scope at the end
        // of the iteration.
        PanelWriters writers({w}, &root, bus, context());
        bus.PendingCommand.clear();
        dialogsShown.Messages.clear();
        // Blue beforehand, so red after a queued write shows the write turned it red, and blue
        // after a refusal shows it was left alone.
        SetValueColour(label("Label_A"), ValueColour::Blue);
        edit->setText(QString::fromUtf8(c.Text));
        // Queued cases press Enter and refused ones press Return. The message each refused case
        // expects shows that Return triggers the check too.
        QTest::keyClick(edit, c.Queued ? Qt::Key_Enter : Qt::Key_Return);
        if (c.Queued) {
            EXPECT_EQ(bus.PendingCommand.Command, 6) << c.Text;
            EXPECT_EQ(bus.PendingCommand.Address, 33576) << c.Text;
            EXPECT_EQ(bus.PendingCommand.Value, static_cast<std::int16_t>(c.Value)) << c.Text;
            EXPECT_EQ(GetValueColour(label("Label_A")), ValueColour::Red) << c.Text;
            EXPECT_TRUE(dialogsShown.Messages.isEmpty()) << c.Text;
        } else {
            EXPECT_EQ(bus.PendingCommand.Command, 0) << c.Text;
            EXPECT_EQ(dialogsShown.Messages, QStringList{QString::fromLatin1(c.Message)}) << c.Text;
            EXPECT_EQ(GetValueColour(label("Label_A")), ValueColour::Blue) << c.Text;
        }
    }
}

TEST_F(PanelMachinery, ComboWritesOnlyOnAUsersChoice) {
    auto *combo = root.findChild<QComboBox *>(QStringLiteral("Combo_A"));
    ControlWriter w;
    w.Control = QStringLiteral("Combo_A");
    w.On = Trigger::ComboActivated;
    w.Address = 820;
    w.From = ValueFrom::ComboIndex;
    w.Choices = {{10, QStringLiteral("a")}, {20, QStringLiteral("b")}, {30, QStringLiteral("c")}};
    PanelWriters writers({w}, &root, bus, context());
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo->setCurrentIndex(2); // a read or a refill
    // Clearing, refilling and setting index -1 or 0 in code queue nothing. Only the keypress below
    // counts as a user's choice.
    combo->clear();
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo->setCurrentIndex(-1);
    EXPECT_EQ(bus.PendingCommand.Command, 0);
    combo->setCurrentIndex(0);
    // From index 0 the Down key selects index 1, whose choice is 20.
    QTest::keyClick(combo, Qt::Key_Down); // the user picks the next item
    EXPECT_EQ(bus.PendingCommand.Command, 6);
    EXPECT_EQ(bus.PendingCommand.Address, 820);
    EXPECT_EQ(bus.PendingCommand.Value, 20);
}

// A flag, a radio pair, a check box and a combo box's choice, all set by one device's reads.
PanelDescription stateControls() {
    // Word 100 feeds the flag from bit 0 and Check_A from bit 0x1, so 0x3 sets both and 0x0 clears
    // both. Holding 200 picks the combo item: 20 is "b" at index 1, and 10 is "a" at index 0.
    PanelDescription p = panel({QStringLiteral("Group_Test")}, QStringLiteral("Test..."));
    p.Blocks.push_back(block(4, 100, 1,
                             {flagField(QStringLiteral("Flag_A"), 0, 0),
                              radioField(0, {{1, QStringLiteral("Check_A")}}, 0x1, 1)}));
    p.Blocks.push_back(block(
        3, 200, 1,
        {choiceField(QStringLiteral("Combo_A"), 0, {{10, QStringLiteral("a")}, {20, QStringLiteral("b")}})}));
    p.Blocks.push_back(
        block(1, 24640, 1, {coilPair(QStringLiteral("Radio_AON"), QStringLiteral("Radio_AOFF"))}));
    return p;
}

// A new device's page shows no flag, check or choice of the last device, whichever it showed, until read from
// the new one; the change sends and queues nothing. With the values held, a read of the last device still
// under way shows none of them either.
TEST_F(PanelMachinery, DeviceChangeGivesReadControlsTheirLookBeforeTheFirstRead) {
    struct Case {
        const char *Name;
        std::uint16_t Word100;
        std::uint16_t Word200;
        bool Coil;
        FlagColour Flag;
        bool Check;
        int Item;
    };
    const Case cases[] = {{"all set", 0x3, 20, true, FlagColour::Set, true, 1},
                          {"all clear", 0x0, 10, false, FlagColour::Clear, false, 0}};
    auto *combo = root.findChild<QComboBox *>(QStringLiteral("Combo_A"));
    auto *check = root.findChild<QCheckBox *>(QStringLiteral("Check_A"));
    auto *on = root.findChild<QRadioButton *>(QStringLiteral("Radio_AON"));
    auto *off = root.findChild<QRadioButton *>(QStringLiteral("Radio_AOFF"));
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    // The combo starts with nothing selected, so -1 is also the look before any read.
    combo->setCurrentIndex(-1);
    const PanelDescription p = stateControls();
    BoundPanel item(p, &root, context());
    // The look of controls not yet read from this device: a silver flag, both radios and the check
    // box unchecked, and no combo item.
    const auto notRead = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(GetFlagColour(label("Flag_A")), FlagColour::Silver);
        EXPECT_FALSE(check->isChecked());
        EXPECT_FALSE(on->isChecked());
        EXPECT_FALSE(off->isChecked());
        EXPECT_EQ(combo->currentIndex(), -1);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        chain.setInput(1, 100, c.Word100);
        chain.setHolding(1, 200, c.Word200);
        chain.setCoil(1, 24640, c.Coil);
        ASSERT_EQ(item.poll(bus, 0), 0);
        ASSERT_EQ(GetFlagColour(label("Flag_A")), c.Flag);
        ASSERT_EQ(check->isChecked(), c.Check);
        ASSERT_EQ(on->isChecked(), c.Coil);
        ASSERT_EQ(combo->currentIndex(), c.Item);

        const int sent = requests();
        // Without holding, forgetting gives every control its unread look at once. It sends no
        // frame and queues no command.
        ForgetShownValues(&root, false);
        notRead("after the change");
        EXPECT_EQ(requests(), sent);
        EXPECT_EQ(bus.PendingCommand.Command, 0);

        // With holding, a read that finishes after the change still shows nothing, and so does the
        // release that follows. Only the next poll shows values again.
        ForgetShownValues(&root, true);
        ASSERT_EQ(item.poll(bus, 0), 0);
        notRead("after a held read");
        ReleaseHeldValues(&root);
        notRead("after the release");
        EXPECT_EQ(bus.PendingCommand.Command, 0);

        ASSERT_EQ(item.poll(bus, 0), 0);
        EXPECT_EQ(GetFlagColour(label("Flag_A")), c.Flag);
        EXPECT_EQ(check->isChecked(), c.Check);
        EXPECT_EQ(on->isChecked(), c.Coil);
        EXPECT_EQ(off->isChecked(), !c.Coil);
        EXPECT_EQ(combo->currentIndex(), c.Item);
    }
}

TEST_F(PanelMachinery, BitFieldWriteKeepsTheOtherBitsOfTheDevicesLastRead) {
    PanelDescription p;
    p.Panels = {QStringLiteral("Group_Test")};
    // The box shows bit 0 of the word it writes over.
    RegisterBlock b = block(3, 48173, 1, {radioField(0, {{1, QStringLiteral("Check_A")}}, 1, 0)});
    // Word 0 of each read of this block goes into the cache under register 48173 for the device
    // read. This is the word the writer merges into.
    b.CacheWord = 0;
    b.CacheRegister = 48173;
    p.Blocks.push_back(b);
    ControlWriter w;
    w.Control = QStringLiteral("Check_A");
    w.On = Trigger::Click;
    w.Address = 48173;
    w.From = ValueFrom::BitsOfCached;
    w.CacheRegister = 48173;
    // Mask 1 with Fixed 1 sets bit 0 and keeps the cached word's other bits: 0x00F0 becomes
    // 0x00F1.
    w.Mask = 0x0001;
    w.Fixed = 0x0001;
    BoundPanel item(p, &root, context());
    PanelWriters writers({w}, &root, bus, context());
    auto *box = root.findChild<QCheckBox *>(QStringLiteral("Check_A"));

    // Nothing is cached yet, so the click queues nothing.
    test::UserClick(box); // nothing read yet: nothing to keep
    EXPECT_EQ(bus.PendingCommand.Command, 0);

    chain.setHolding(1, 48173, 0x00F0);
    EXPECT_EQ(item.poll(bus, 0), 0);
    test::UserClick(box);
    EXPECT_EQ(bus.PendingCommand.Command, 6);
    EXPECT_EQ(bus.PendingCommand.Value, 0x00F1);

    bus.PendingCommand.clear();
    // The cache holds 0x00F0 for slave 1 only, so a click for slave 2 finds no word and queues
    // nothing.
    bus.CurrentSlaveId = 2; // another device, never read
    test::UserClick(box);
    EXPECT_EQ(bus.PendingCommand.Command, 0);
}

} // namespace
} // namespace hvn
