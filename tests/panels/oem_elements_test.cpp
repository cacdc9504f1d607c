// Elements the OEM monitor, meter and relay panels brought: counters as hours and minutes, dates held high
// word first, hh:mm:ss durations, two-digit processor versions, the largest of several words, 32-bit
// sign-magnitude values and sums of two fields, values cut or rounded before they are shown, coils of a
// multi-coil reply in either form, check boxes cleared by a read, and writers whose register follows a
// choice and that flip a cached bit as a merge command.
#include "panels/shown_from.h"
#include "tests/panels/panel_fixture.h"

#include <initializer_list>

namespace hvn {
namespace {

// Lays out a register-read reply the way the decoders read it: byte 2 holds the byte count, two
// per word, and the data starts at byte 3, each word high byte first. For example, {0xCEFC, 0x43}
// gives count 4 and the bytes CE FC 00 43.
void loadWords(Modbus &bus, std::initializer_list<std::uint16_t> words) {
    // The whole buffer is zeroed first, so bytes left by a longer earlier case never reach a
    // shorter one that reuses the same bus.
    bus.ResponseBuffer.fill(0);
    bus.ResponseBuffer[2] = static_cast<std::uint8_t>(2 * words.size());
    std::size_t at = 3;
    for (std::uint16_t w : words) {
        bus.ResponseBuffer[at++] = static_cast<std::uint8_t>(w >> 8);
        bus.ResponseBuffer[at++] = static_cast<std::uint8_t>(w);
    }
}

// Builds a Label_A field on word 0 with factor One. Unit goes after the first part of the text and
// Unit2 after the second, for example " Hour " and " Min.".
FieldDecode form(TextForm f, RawKind raw = RawKind::U16, const QString &unit = {},
                 const QString &unit2 = {}) {
    FieldDecode d = field(QStringLiteral("Label_A"), 0, raw, f, Factor::One, unit);
    d.Unit2 = unit2;
    return d;
}

FieldDecode maxOf(RawKind raw, TextForm f) {
    FieldDecode d = form(f, raw);
    // The field shows the largest of four words, starting at its own word.
    d.MaxOf = 4;
    return d;
}

FieldDecode sum(RawKind raw, int addWord) {
    FieldDecode d = form(TextForm::Integer, raw);
    // AddWord is the word index of the second value added in. For a 32-bit raw kind, 2 skips the
    // first word pair, so {0x03E8, 0x8000, 1500, 0} gives -1000 + 1500 = 500.
    d.AddWord = addWord;
    return d;
}

// The 32-bit value, taken low word first, has Add added, is divided by Divide as an integer and is
// shown in tenths scaled by step. cut(5, 10, 1) turns 1235 into (1235+5)/10 = 124, shown as
// "12.4", and 1230 into 1235/10 = 123, shown as "12.3". cut(5, 100, 10) turns 0x1E240 = 123456
// into 123461/100 = 1234, shown as "1234.0", and 0x1E268 = 123496 into 123501/100 = 1235.
FieldDecode cut(std::int64_t add, std::int64_t divide, std::int64_t step) {
    FieldDecode d = linearField(QStringLiteral("Label_A"), 0, 0, step, 1);
    d.Raw = RawKind::U32;
    d.Linear.Add = add;
    d.Linear.Divide = divide;
    return d;
}

TEST(OemFieldForms, RegisterWordsBecomeTheirTexts) {
    // Hours and minutes come from a count of seconds with the remainder dropped. Words go low
    // first, so {0xCEFC, 0x43} is 0x43CEFC = 4443900 s, which is 1234 h with 1500 s = 25 min left
    // over. 9000 s is 2 h 30 min, and 59 s shows as 0 h 0 min.
    const QString hour = QStringLiteral(" Hour "), min = QStringLiteral(" Min.");
    const QString jh = QString::fromUtf8("時間"), jm = QString::fromUtf8("分");
    // A date word pair goes high word first: {0x6000, 0} is 0x60000000 seconds after 1970/01/01,
    // which is 2021/01/14 08:25:36. Swapped, the pair is only 24576 s and still 1970/01/01. A zero
    // value gives empty text. The same holds for a zero duration, while 3725 s gives "01:02:05".
    const struct {
        const char *What;
        FieldDecode Field;
        // A version is the high byte, then the low byte, each shown with at least two digits:
        // 0x7B05 gives "V123.05". Sign-magnitude 32 takes the low word first, and the high word's
        // top bit is the sign, so {0x03E8, 0x8000} is -1000. With MaxOf, U16 words read 0x8000 as
        // 32768, while S16 words pick -5 out of -10, -16, -5 and -15.
        std::initializer_list<std::uint16_t> Words;
        const char *Expected; // UTF-8
    } cases[] = {
        {"an hour", form(TextForm::HoursMinutes, RawKind::S32, hour, min), {3600, 0}, "1 Hour 0 Min."},
        {"under a minute", form(TextForm::HoursMinutes, RawKind::S32, hour, min), {59, 0}, "0 Hour 0 Min."},
        {"low word first",
         form(TextForm::HoursMinutes, RawKind::S32, hour, min),
         {0xCEFC, 0x43},
         "1234 Hour 25 Min."},
        {"Japanese units", form(TextForm::HoursMinutes, RawKind::U32, jh, jm), {9000, 0}, "2時間30分"},
        {"Japanese, 59 s", form(TextForm::HoursMinutes, RawKind::U32, jh, jm), {59, 0}, "0時間0分"},
        {"date, high word first", form(TextForm::DateHighFirst), {0x6000, 0}, "2021/01/14"},
        {"date, words swapped", form(TextForm::DateHighFirst), {0, 0x6000}, "1970/01/01"},
        {"date not set", form(TextForm::DateHighFirst), {0, 0}, ""},
        {"duration", form(TextForm::ClockDuration), {3725}, "01:02:05"},
        {"zero duration", form(TextForm::ClockDuration), {0}, ""},
        {"start of a record, low word first",
         form(TextForm::DeviceTime, RawKind::U32),
         {0, 0x6000},
         "2021/01/14 08:25:36"},
        {"version", form(TextForm::ProcessorVersion), {0x0105}, "V01.05"},
        {"version, two-digit high byte", form(TextForm::ProcessorVersion), {0x0A00}, "V10.00"},
        {"version, three-digit high byte", form(TextForm::ProcessorVersion), {0x7B05}, "V123.05"},
        {"largest DC voltage", maxOf(RawKind::U16, TextForm::Deci), {1200, 3500, 0, 2800}, "350.0"},
        {"DC words are unsigned", maxOf(RawKind::U16, TextForm::Deci), {1200, 0x8000, 0, 2800}, "3276.8"},
        {"largest of signed temperatures",
         maxOf(RawKind::S16, TextForm::Integer),
         {0xFFF6, 0xFFF0, 0xFFFB, 0xFFF1},
         "-5"},
        {"sign-magnitude negative",
         form(TextForm::Integer, RawKind::SignMagnitude32, " W"),
         {0x03E8, 0x8000},
         "-1000 W"},
        {"sign-magnitude positive",
         form(TextForm::Integer, RawKind::SignMagnitude32, " W"),
         {0x03E8, 0},
         "1000 W"},
        {"sum of two sign-magnitude powers",
         sum(RawKind::SignMagnitude32, 2),
         {0x03E8, 0x8000, 1500, 0},
         "500"},
        {"sum of two words", sum(RawKind::U16, 1), {1015, 1012}, "2027"},
        {"today rounded once", cut(5, 10, 1), {1230, 0}, "12.3"},
        {"today, half up", cut(5, 10, 1), {1235, 0}, "12.4"},
        {"total cut to whole kWh", cut(5, 100, 10), {0xE240, 1}, "1234.0"},
        {"total, guard reaches the next kWh", cut(5, 100, 10), {0xE268, 1}, "1235.0"},
        {"current cut to tenths", cut(0, 10, 1), {1234, 0}, "12.3"},
        {"a small current", cut(0, 10, 1), {9, 0}, "0.0"},
    };
    Modbus bus;
    for (const auto &c : cases) {
        loadWords(bus, c.Words);
        // Each case gets a fresh view of the words just loaded, and the window scale factors stay
        // at their defaults.
        const BlockWords w{&bus, static_cast<int>(c.Words.size()), 0};
        EXPECT_EQ(FieldText(c.Field, w, WindowScaleFactors{}, 0), QString::fromUtf8(c.Expected)) << c.What;
    }
}

TEST(OemFieldForms, CoilOfAMultiCoilReplyInEitherForm) {
    const struct {
        const char *What;
        std::vector<std::uint8_t> Data;
    } replies[] = {{"one byte per coil", {1, 0, 0, 1, 2, 1}}, {"packed", {0x29}}};
    Modbus bus;
    for (const auto &r : replies) {
        bus.ResponseBuffer.fill(0);
        bus.ResponseBuffer[2] = static_cast<std::uint8_t>(r.Data.size());
        std::copy(r.Data.begin(), r.Data.end(), bus.ResponseBuffer.begin() + 3);
        // Six coils and no words, the same for both forms.
        const BlockWords w{&bus, 0, 6};
        std::vector<int> on;
        for (int k = 0; k < 6; ++k) {
            FieldDecode f = form(TextForm::Integer, RawKind::Coil);
            f.Word = k;
            if (FieldText(f, w, WindowScaleFactors{}, 0) == QStringLiteral("1"))
                on.push_back(k + 1);
        }
        EXPECT_EQ(on, (std::vector<int>{1, 4, 6})) << r.What;
    }
}

class OemWriters : public PanelFixture {
public:
    // Read each time an address function runs, not when the writers are built.
    int choice = 0; // 0 or 1: which of two registers the writers address
    // Gives a function that works out the address at post time: 52738 + 12 * choice + offset. With
    // offset 1 that is 52739 for choice 0 and 52751 for choice 1. With offset 10 it is 52748 or
    // 52760.
    std::function<std::int32_t()> follows(int offset) {
        return [this, offset] { return 52738 + 12 * choice + offset; };
    }
};

TEST_F(OemWriters, RegisterFollowsTheChoiceAtTheTrigger) {
    ControlWriter w = intWriter(QStringLiteral("Edit_A"), 0, Factor::One, QStringLiteral("Label_A"));
    w.AddressFrom = follows(1);
    PanelWriters writers({w}, &root, bus, context());
    // Going 0, 1 and back to 0 shows that each post uses the choice current at that moment, with
    // nothing cached from the first post.
    for (int c : {0, 1, 0}) {
        choice = c;
        ASSERT_TRUE(writers.post(0, QStringLiteral("7")));
        EXPECT_EQ(bus.PendingCommand.Address, c == 0 ? 52739 : 52751);
        EXPECT_EQ(bus.PendingCommand.Value, 7);
    }
}

TEST_F(OemWriters, ToggleFlipsTheCachedBitOfTheCurrentDeviceAsAMerge) {
    // The merge mask is 0x0002, so only bit 1 of the cached word counts. 0x0005 has bit 1 clear,
    // so the post sets it (Value 0x0002). 0x0007 has it set, so the post clears it (Value 0).
    ControlWriter w = mergeWriter(QStringLiteral("Check_A"), Trigger::Click, 0, 0, 0x0002);
    w.From = ValueFrom::MergedToggle;
    w.AddressFrom = follows(10);
    PanelWriters writers({w}, &root, bus, context());
    MarkReadFrom(root.findChild<QWidget *>(QStringLiteral("Check_A")), bus.CurrentSlaveId);
    const struct {
        const char *What;
        int Choice;
        std::optional<std::uint16_t> Cached52748, Cached52760;
        int Bits; // -1: nothing posted
    } cases[] = {
        {"bit clear: set it", 0, 0x0005, std::nullopt, 0x0002},
        {"bit set: clear it", 0, 0x0007, std::nullopt, 0x0000},
        {"the chosen register's word", 1, 0x0007, 0x0005, 0x0002},
        {"no word for the chosen register", 1, 0x0005, std::nullopt, -1},
        {"no word at all", 0, std::nullopt, std::nullopt, -1},
    };
    for (const auto &c : cases) {
        // The cache is emptied each case, so only that case's words exist for the current slave.
        cache.clear();
        bus.PendingCommand.clear();
        if (c.Cached52748)
            cache.store(52748, bus.CurrentSlaveId, *c.Cached52748);
        if (c.Cached52760)
            cache.store(52760, bus.CurrentSlaveId, *c.Cached52760);
        choice = c.Choice;
        // Post refuses and queues nothing when the chosen register has no cached word, even if the
        // other register has one (the fourth case).
        EXPECT_EQ(writers.post(0), c.Bits >= 0) << c.What;
        if (c.Bits < 0) {
            EXPECT_EQ(bus.PendingCommand.Command, 0) << c.What;
            continue;
        }
        EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::MergeRegisterBits) << c.What;
        EXPECT_EQ(bus.PendingCommand.Address, c.Choice == 0 ? 52748 : 52760) << c.What;
        EXPECT_EQ(bus.PendingCommand.Value, c.Bits) << c.What;
        EXPECT_EQ(bus.PendingCommand.Value2, 0x0002) << c.What;
    }
}

TEST_F(OemWriters, ReadClearsACheckBoxWhoseBitIsClear) {
    PanelDescription d = hvn::panel({QStringLiteral("Group_Test")}, QStringLiteral("T"));
    d.Blocks.push_back(block(3, 100, 1, {radioField(0, {{1, QStringLiteral("Check_A")}}, 1, 1)}));
    BoundPanel bound(d, &root, context());
    auto *box = root.findChild<QCheckBox *>(QStringLiteral("Check_A"));
    // The box follows bit 1 of holding register 100: 0x0002 ticks it and 0x0005 clears it. The
    // last round ticks it again, so a read clears and sets it both ways.
    for (const auto &[word, ticked] : {std::pair{0x0002, true}, {0x0005, false}, {0x0002, true}}) {
        chain.setHolding(1, 100, static_cast<std::uint16_t>(word));
        ASSERT_EQ(bound.poll(bus, 0), 0);
        EXPECT_EQ(box->isChecked(), ticked) << word;
    }
}

} // namespace
} // namespace hvn
