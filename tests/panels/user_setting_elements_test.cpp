// Elements the user-setting and trip-input panels brought: a value shown with a suffix when unlisted, a
// linear decode in two pieces, and radio buttons that post only when a user's click checks them.
#include "tests/panels/panel_fixture.h"

namespace hvn {
namespace {

// Puts one big-endian word into the reply layout, with a count of 2 at byte 2 and the data in
// bytes 3 and 4.
void loadWord(Modbus &bus, std::uint16_t word) {
    bus.ResponseBuffer.fill(0);
    bus.ResponseBuffer[2] = 2;
    bus.ResponseBuffer[3] = static_cast<std::uint8_t>(word >> 8);
    bus.ResponseBuffer[4] = static_cast<std::uint8_t>(word);
}

// Words below From count up from 582 and words from From on count up from FromBase. Traced: 13
// gives 595 (59.5 Hz), 14 gives 570 (57.0 Hz) and 25 gives 581 (58.1 Hz).
FieldDecode twoPieces() {
    FieldDecode f = linearField(QStringLiteral("Label_A"), 0, 582, 1, 1, QStringLiteral(" Hz"));
    f.Linear.From = 14;
    f.Linear.FromBase = 570;
    return f;
}

TEST(UserSettingElements, SuffixedFallbackAndTwoLinearPieces) {
    const FieldDecode delay = choiceField(QStringLiteral("Label_A"), 0, {{50, QStringLiteral("0.5 sec")}},
                                          Unlisted::Suffixed, QStringLiteral("??"));
    const struct {
        const char *What;
        FieldDecode Field;
        std::uint16_t Word;
        const char *Expected;
    } cases[] = {
        {"listed", delay, 50, "0.5 sec"},
        {"unlisted: value then fallback", delay, 75, "75??"},
        {"unlisted zero", delay, 0, "0??"},
        {"first piece start", twoPieces(), 0, "58.2 Hz"},
        {"first piece end", twoPieces(), 13, "59.5 Hz"},
        {"second piece start", twoPieces(), 14, "57.0 Hz"},
        {"second piece on", twoPieces(), 25, "58.1 Hz"},
        {"one piece when From is 0", linearField(QStringLiteral("Label_A"), 0, 570, 1, 1), 14, "58.4"},
    };
    // Only the response buffer is used here, so a default-built bus with no serial is enough.
    Modbus bus;
    for (const auto &c : cases) {
        loadWord(bus, c.Word);
        const BlockWords w{&bus, 1, 0};
        EXPECT_EQ(FieldText(c.Field, w, WindowScaleFactors{}, 0), QString::fromLatin1(c.Expected)) << c.What;
    }
}

// An empty subclass, there only to give these tests their own suite name.
class ClickChecksTrigger : public PanelFixture {};

TEST_F(ClickChecksTrigger, OnlyAClickThatChecksAnUncheckedRadioPosts) {
    // Both radios write the same address, each with a different fixed word.
    PanelWriters writers({fixedWriter(QStringLiteral("Radio_AON"), Trigger::ClickChecks, 52672, 0x8001),
                          fixedWriter(QStringLiteral("Radio_AOFF"), Trigger::ClickChecks, 52672, 0x0001)},
                         &root, bus, context());
    auto *on = root.findChild<QRadioButton *>(QStringLiteral("Radio_AON"));
    auto *off = root.findChild<QRadioButton *>(QStringLiteral("Radio_AOFF"));
    const struct {
        const char *What;
        std::function<void()> Act;
        int Value; // -1: nothing posted
    } steps[] = {
        {"a click checks on", [&] { on->click(); }, 0x8001},
        {"a click on the checked radio", [&] { on->click(); }, -1},
        {"a click checks off", [&] { off->click(); }, 0x0001},
        {"a read checks on",
         [&] {
             // The blocker makes this a programmatic check, as a read would do, with no signal
             // reaching the writer; afterwards the on radio is already checked, so clicking it
             // posts nothing.
             const QSignalBlocker b(on);
             on->setChecked(true);
         },
         -1},
        {"a click on the radio the read checked", [&] { on->click(); }, -1},
        {"a click checks off again", [&] { off->click(); }, 0x0001},
    };
    for (const auto &s : steps) {
        // Clearing the pending command first lets each step be judged on its own; a Command of 0
        // means nothing was posted.
        bus.PendingCommand = {};
        s.Act();
        if (s.Value < 0) {
            EXPECT_EQ(bus.PendingCommand.Command, 0) << s.What;
            continue;
        }
        EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteRegister) << s.What;
        EXPECT_EQ(bus.PendingCommand.Address, 52672) << s.What;
        // The cast compares the posted word as unsigned, so 0x8001 matches.
        EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), s.Value) << s.What;
    }
}

} // namespace
} // namespace hvn
