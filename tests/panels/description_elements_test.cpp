// The elements the panel descriptions are made of: register words to the texts the panels show (plain
// readings in every form, choice tables, masks, linear and byte decodes), products past 32 bits, multi-coil
// replies, radio groups, flag colours, chained blocks, steps, selected blocks, and cells placed by pixel or
// drawn.
#include "tests/panels/panel_fixture.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace hvn {
namespace {

// Stands for an empty optional from FieldText: value_or(Kept) turns "leave the label alone" into a
// string that can be compared.
const QString Kept = QStringLiteral("<kept>");

// Loads data bytes into the reply buffer as a read of that many bytes would leave them.
void loadBytes(Modbus &bus, const std::vector<std::uint8_t> &bytes) {
    // Zeroing first makes bytes past the loaded data read as 0; index 2 holds the byte count and
    // data starts at index 3, the layout of a Modbus RTU read reply after address and function
    // code.
    bus.ResponseBuffer.fill(0);
    bus.ResponseBuffer[2] = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bus.ResponseBuffer[3 + i] = bytes[i];
}

// Each word goes high byte first, as Modbus sends registers: 0x1A31 becomes 0x1A, 0x31.
std::vector<std::uint8_t> wordBytes(const std::vector<std::uint16_t> &words) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w));
    }
    return bytes;
}

// Sets which bits are kept and how far right they move before decoding; shift defaults to 0.
FieldDecode masked(FieldDecode f, std::uint32_t mask, std::uint8_t shift = 0) {
    f.Mask = mask;
    f.Shift = shift;
    return f;
}

// Marks a field whose all-ones words mean no value, shown as empty text.
FieldDecode erased(FieldDecode f) {
    f.EmptyIfAllOnes = true;
    return f;
}

// Targets Label_Value and reads word 0 unless told otherwise.
FieldDecode makeField(RawKind raw, TextForm form, Factor scale, const QString &unit, int word = 0) {
    return field(QStringLiteral("Label_Value"), word, raw, form, scale, unit);
}

// Arguments follow the order of the fields set below; start and energyOnce in the decode test
// differ only in the energy multiplier.
WindowScaleFactors scale(int power, int idc, int iac, int volt, int energy) {
    WindowScaleFactors s;
    s.PowerMultiplier = power;
    s.IdcDivisor = idc;
    s.IacDivisor = iac;
    s.VoltageDivisor = volt;
    s.EnergyMultiplier = energy;
    return s;
}

struct DecodeCase {
    const char *What;
    FieldDecode Field;
    std::vector<std::uint16_t> Words;
    WindowScaleFactors Scale;
    // Nonzero lets BySigned fields read their word as signed; the U16 max input power case shows
    // other kinds ignore it.
    std::uint8_t SignedValues;
    const char *Expected; // "<kept>": the label keeps its text
};

// Every decode shares one bus: each case reloads the reply buffer, so no case sees another's
// words.
TEST(DescriptionFields, DecodesGiveTheTextsThePanelsShow) {
    const QString l = QStringLiteral("Label_X");
    // Keys need not be consecutive: word 3, not 1, gives ON, and 0x0033 masked with 0xF is 3.
    const ChoiceTable onOff = {{0, QStringLiteral("OFF")}, {3, QStringLiteral("ON")}};
    // Used with Bracketed, so an unlisted 7 shows as Error(7) while 1 shows Vdc2.
    const ChoiceTable channels = {{0, QStringLiteral("Vdc1")}, {1, QStringLiteral("Vdc2")}};
    // Milli form divides the product by 1000 and keeps three decimals: all-ones words times 1 are
    // 4294967295, shown as 4294967.295 KWh.
    const FieldDecode energy = field(l, 0, RawKind::U32, TextForm::Milli, Factor::Energy, " KWh");
    // With an energy multiplier of 10, {1234, 0} gives 12340, shown as 12.340 KWh, and {0, 0x8000}
    // gives 2147483648 × 10, past 32 bits, shown as 21474836.480 KWh.
    const WindowScaleFactors start = scale(1, 100, 100, 10, 10);
    const WindowScaleFactors energyOnce = scale(1, 100, 100, 10, 1);
    // The unit carries its leading space; U+00B0 is the degree sign.
    const QString deg = QStringLiteral(" \u00B0C");
    // Bit field: 0x00F3 shifted right 4 and masked with 0x7 gives 7. Linear fields give (base +
    // word × step) / 10^decimals, so 606 + 3 = 609 shows 60.9 Hz and -500 + 20 × 5 = -400 shows
    // -4.00. U32 takes the second word as the high half: {0x1A31, 0x011E} is 18750001, shown as
    // 18750.001 KWh.
    const std::vector<DecodeCase> cases = {
        {"low byte", masked(field(l, 0), 0xFF), {0x0101}, energyOnce, 0, "1"},
        {"one bit set", masked(field(l, 0), 1, 3), {0x0008}, energyOnce, 0, "1"},
        {"one bit clear", masked(field(l, 0), 1, 3), {0x0007}, energyOnce, 0, "0"},
        {"bit field", masked(field(l, 0), 0x7, 4), {0x00F3}, energyOnce, 0, "7"},
        {"listed choice of the low four bits",
         masked(choiceField(l, 0, onOff), 0xF),
         {0x0033},
         energyOnce,
         0,
         "ON"},
        {"unlisted keeps the text", masked(choiceField(l, 0, onOff), 0xF), {0x00F5}, energyOnce, 0, "<kept>"},
        {"unlisted as ??", choiceField(l, 0, onOff, Unlisted::Text, "??"), {9}, energyOnce, 0, "??"},
        {"unlisted as Unknown:n",
         choiceField(l, 0, onOff, Unlisted::Number, "Unknown:"),
         {10},
         energyOnce,
         0,
         "Unknown:10"},
        {"Unknown: unsigned",
         choiceField(l, 0, onOff, Unlisted::Number, "Unknown:"),
         {0xFFFF},
         energyOnce,
         0,
         "Unknown:65535"},
        {"unlisted as Error(n)",
         choiceField(l, 0, channels, Unlisted::Bracketed, "Error"),
         {7},
         energyOnce,
         0,
         "Error(7)"},
        {"listed channel",
         choiceField(l, 0, channels, Unlisted::Bracketed, "Error"),
         {1},
         energyOnce,
         0,
         "Vdc2"},
        {"linear, shortest text", linearField(l, 0, 606, 1, 1, " Hz", true), {3}, energyOnce, 0, "60.9 Hz"},
        {"linear, whole value trimmed",
         linearField(l, 0, 606, 1, 1, " Hz", true),
         {4},
         energyOnce,
         0,
         "61 Hz"},
        {"linear, fixed decimals below zero", linearField(l, 0, -500, 5, 2), {20}, energyOnce, 0, "-4.00"},
        {"linear of a signed word",
         [&] {
             // S16 replaces the raw kind so 0xFFFF reads as -1, which times step 10 with base 0
             // and no decimals shows -10.
             FieldDecode f = linearField(l, 0, 0, 10, 0);
             f.Raw = RawKind::S16;
             return f;
         }(),
         {0xFFFF},
         energyOnce,
         0,
         "-10"},
        {"energy all bits set", energy, {0xFFFF, 0xFFFF}, energyOnce, 0, "4294967.295 KWh"},
        {"energy past single precision", energy, {0x1A31, 0x011E}, energyOnce, 0, "18750.001 KWh"},
        {"energy times 10", energy, {1234, 0}, start, 0, "12.340 KWh"},
        {"energy zero", energy, {0, 0}, start, 0, "0.000 KWh"},
        {"energy product past 2^31", energy, {0, 0x8000}, start, 0, "21474836.480 KWh"},
        {"erased history entry", erased(energy), {0xFFFF, 0xFFFF}, energyOnce, 0, ""},
        {"erased single word", erased(field(l, 0)), {0xFFFF}, energyOnce, 0, ""},
        {"count times factor, full product",
         field(l, 0, RawKind::U32, TextForm::Times, Factor::Ten),
         {0xFFFF, 0xFFFF},
         energyOnce,
         0,
         "42949672950"},
        {"voltage /10",
         makeField(RawKind::U16, TextForm::Scaled, Factor::Voltage, " V"),
         {2301},
         start,
         0,
         "230.1 V"},
        {"voltage /1",
         makeField(RawKind::U16, TextForm::Scaled, Factor::Voltage, " V"),
         {230},
         scale(1, 100, 100, 1, 10),
         0,
         "230 V"},
        {"signed current",
         makeField(RawKind::BySigned, TextForm::Scaled, Factor::Iac, " A"),
         {0xFF9C},
         start,
         1,
         "-1.00 A"},
        {"unsigned current",
         makeField(RawKind::BySigned, TextForm::Scaled, Factor::Iac, " A"),
         {0xFF9C},
         start,
         0,
         "654.36 A"},
        {"signed power x10",
         makeField(RawKind::BySigned, TextForm::Times, Factor::Power, " W"),
         {0xFFF6},
         scale(10, 100, 100, 10, 10),
         1,
         "-100 W"},
        {"max input power is unsigned",
         makeField(RawKind::U16, TextForm::Times, Factor::Power, " W"),
         {0xFFFF},
         start,
         1,
         "65535 W"},
        {"frequency",
         makeField(RawKind::U16, TextForm::Centi, Factor::One, " Hz"),
         {5002},
         start,
         0,
         "50.02 Hz"},
        {"always signed current",
         makeField(RawKind::S16, TextForm::Scaled, Factor::Iac, " A"),
         {0xFFFF},
         scale(1, 100, 10, 10, 10),
         0,
         "-0.1 A"},
        {"string current",
         makeField(RawKind::S16, TextForm::Scaled, Factor::Idc, " A"),
         {0xFFF6},
         start,
         0,
         "-0.10 A"},
        {"divisor outside 1..1000",
         makeField(RawKind::U16, TextForm::Scaled, Factor::Voltage, " V"),
         {2301},
         scale(1, 100, 100, 5, 10),
         0,
         " V"},
        {"energy, low word first",
         makeField(RawKind::U32, TextForm::Milli, Factor::Energy, " KWh"),
         {0x2710, 0},
         start,
         0,
         "100.000 KWh"},
        {"run time",
         makeField(RawKind::U32, TextForm::Duration, Factor::One, {}),
         {3725, 0},
         start,
         0,
         "1:2:5"},
        {"run time zero",
         makeField(RawKind::U32, TextForm::Duration, Factor::One, {}),
         {0, 0},
         start,
         0,
         "0:0:0"},
        {"run time above 2^31 s, unsigned",
         makeField(RawKind::U32, TextForm::Duration, Factor::One, {}),
         {0, 0x8000},
         start,
         0,
         "596523:14:8"},
        {"run time erased",
         makeField(RawKind::U32, TextForm::Duration, Factor::One, {}),
         {0xFFFF, 0xFFFF},
         start,
         0,
         ""},
        {"temperature below zero",
         makeField(RawKind::S16, TextForm::Integer, Factor::One, deg),
         {0xFFF6},
         start,
         0,
         "-10 \u00B0C"},
        {"temperature",
         makeField(RawKind::S16, TextForm::Integer, Factor::One, deg),
         {0x0019},
         start,
         0,
         "25 \u00B0C"},
        {"test word",
         makeField(RawKind::S16, TextForm::Integer, Factor::One, {}),
         {0x8000},
         start,
         0,
         "-32768"},
        {"clock date",
         makeField(RawKind::U16, TextForm::Date3, Factor::One, {}),
         {2021, 3, 5},
         start,
         0,
         "2021/03/05"},
        {"clock time",
         makeField(RawKind::U16, TextForm::Clock3, Factor::One, {}),
         {9, 7, 0},
         start,
         0,
         "09:07:00"},
        {"installation not set",
         makeField(RawKind::U16, TextForm::Date3Set, Factor::One, {}),
         {1970, 5, 6},
         start,
         0,
         ""},
        {"installation",
         makeField(RawKind::U16, TextForm::Date3Set, Factor::One, {}),
         {2020, 12, 1},
         start,
         0,
         "2020/12/01"},
        {"occurrence time, no zone shift",
         makeField(RawKind::U32, TextForm::DeviceTime, Factor::One, {}),
         {0x5E00, 0x6047},
         start,
         0,
         "2021/03/09 11:37:36"},
        {"never recorded",
         makeField(RawKind::U32, TextForm::DeviceTime, Factor::One, {}),
         {0, 0},
         start,
         0,
         ""},
        {"all ones",
         makeField(RawKind::U32, TextForm::DeviceTime, Factor::One, {}),
         {0xFFFF, 0xFFFF},
         start,
         0,
         ""},
        {"version", makeField(RawKind::U16, TextForm::Version, Factor::One, {}), {0x0307}, start, 0, "V3.07"},
        {"version minor 0",
         makeField(RawKind::U16, TextForm::Version, Factor::One, {}),
         {0x0300},
         start,
         0,
         "V3.00"},
        {"version minor 123",
         makeField(RawKind::U16, TextForm::Version, Factor::One, {}),
         {0x027B},
         start,
         0,
         "V2.123"},
        {"build date",
         makeField(RawKind::U16, TextForm::YearWeek, Factor::One, {}),
         {0x1505},
         start,
         0,
         "Y21W05"},
        {"week 52",
         makeField(RawKind::U16, TextForm::YearWeek, Factor::One, {}),
         {0x1534},
         start,
         0,
         "Y21W52"},
    };
    // The bus wraps a scripted serial port but sends nothing here; FieldText reads only the reply
    // buffer.
    Modbus bus(std::make_shared<test::ScriptedSerial>());
    // A voltage divisor of 5 yields only the unit, while divisors 10 and 1 give one and no
    // decimals: 2301 shows 230.1 V and 230 shows 230 V.
    for (const DecodeCase &c : cases) {
        loadBytes(bus, wordBytes(c.Words));
        // BlockWords is given the number of words just loaded.
        const BlockWords w{&bus, static_cast<int>(c.Words.size())};
        // Current read as signed: 0xFF9C is -100, over divisor 100 shows -1.00 A; unsigned it is
        // 65436, 654.36 A. Run time 3725 s shows 1:2:5 unpadded, and 0x80000000 s is 596523 h 14
        // min 8 s. Versions split major from the high byte and minor from the low byte, 0x027B
        // giving V2.123; YearWeek 0x1505 gives Y21W05.
        EXPECT_EQ(FieldText(c.Field, w, c.Scale, c.SignedValues).value_or(Kept),
                  QString::fromUtf8(c.Expected))
            << c.What;
    }
}

// Byte fields take a start byte and a length; the filtered case adds the kept range 0x30 to 0x5A
// and false, so a zero byte is skipped instead of ending the text: 'a' and '-' fall outside and
// are dropped, leaving "1BZ".
TEST(DescriptionFields, TextFromReplyBytes) {
    const QString l = QStringLiteral("Label_X");
    const struct {
        const char *What;
        FieldDecode Field;
        std::vector<std::uint8_t> Bytes;
        const char *Expected;
    } cases[] = {
        {"up to a zero byte", bytesField(l, 0, 8), {'M', 'X', '-', '5', 0, 'Z', 'Z', 'Z'}, "MX-5"},
        {"from a later byte", bytesField(l, 2, 4), {'a', 'b', 'c', 'd', 'e', 'f'}, "cdef"},
        {"Latin-1 above 0x7F", bytesField(l, 0, 3), {'C', 0xE9, 'a'}, "C\u00E9a"},
        {"rich-text look-alike stays text", bytesField(l, 0, 6), {'<', 'B', '>', '1', '2', '3'}, "<B>123"},
        {"filtered range, zero skipped",
         bytesField(l, 0, 6, 0x30, 0x5A, false),
         {'a', '1', 0, 'B', '-', 'Z'},
         "1BZ"},
    };
    Modbus bus(std::make_shared<test::ScriptedSerial>());
    for (const auto &c : cases) {
        loadBytes(bus, c.Bytes);
        // Half the byte count, rounded down, is passed as the word count; the three-byte case thus
        // declares one word.
        const BlockWords w{&bus, static_cast<int>(c.Bytes.size() / 2)};
        EXPECT_EQ(FieldText(c.Field, w, WindowScaleFactors{}, 0).value_or(Kept),
                  QString::fromUtf8(c.Expected))
            << c.What;
    }
}

// Packed: 0x05 turns on coils 0 and 2, and 0x02 in the second byte coil 9 (8 + 1). One byte per
// coil: the byte 2 at index 3 counts as off.
TEST(DescriptionFields, CoilKOfAMultiCoilReplyInBothForms) {
    const struct {
        const char *What;
        int Coils;
        std::vector<std::uint8_t> Bytes;
        std::vector<int> On;
    } cases[] = {
        {"packed", 10, {0x05, 0x02}, {0, 2, 9}},
        {"one byte per coil", 6, {1, 0, 1, 2, 0, 1}, {0, 2, 5}}, // only a byte of 1 is on
        {"packed, eight coils", 8, {0x81}, {0, 7}},
    };
    Modbus bus(std::make_shared<test::ScriptedSerial>());
    for (const auto &c : cases) {
        loadBytes(bus, c.Bytes);
        // No words, only a coil count: the reply holds coil data alone.
        const BlockWords w{&bus, 0, c.Coils};
        for (int k = 0; k < c.Coils; ++k) {
            const bool on = std::find(c.On.begin(), c.On.end(), k) != c.On.end();
            // coil() and a Coil field must agree for every coil, the field showing "1" or "0".
            EXPECT_EQ(w.coil(k), on) << c.What << " coil " << k;
            const FieldDecode f = field(QStringLiteral("Label_X"), k, RawKind::Coil);
            EXPECT_EQ(FieldText(f, w, WindowScaleFactors{}, 0).value_or(Kept),
                      on ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
}

// Each test builds controls under Group_Test in the fixture's root and binds panel descriptions to
// them.
class DescriptionElements : public PanelFixture {
protected:
    // A failed ASSERT here returns from build only; the calling test goes on.
    void build(Cells cells) { ASSERT_TRUE(BuildPanelControls(cells.done(), panel)); }
    template <class T> T *control(const char *name) { return root.findChild<T *>(QLatin1String(name)); }
    PanelDescription described(std::vector<RegisterBlock> blocks) {
        // The group name and caption come first; the caller supplies the register blocks.
        PanelDescription p = hvn::panel({QStringLiteral("Group_Test")}, QStringLiteral("Test..."));
        p.Blocks = std::move(blocks);
        return p;
    }
};

TEST_F(DescriptionElements, OneChoiceTableGivesTheItemsTheShownChoiceAndTheWrittenWord) {
    const ChoiceTable modes = {
        {0, QStringLiteral("OFF")}, {3, QStringLiteral("ON")}, {7, QStringLiteral("Auto")}};
    // The combo takes its items from the same table the read and the write use.
    build(Cells(QStringLiteral("Group_Test")).combo(5, 0, QStringLiteral("Combo_Mode"), modes));
    auto *combo = control<QComboBox>("Combo_Mode");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Auto"));
    // A new combo has no current item until a read picks one.
    EXPECT_EQ(combo->currentIndex(), -1);

    PanelDescription p = described(
        {block(3, 48766, 1,
               {masked(choiceField(QStringLiteral("Combo_Mode"), 0, modes), 0xF),
                masked(choiceField(QStringLiteral("Label_A"), 0, modes, Unlisted::Text, QStringLiteral("??")),
                       0xF)})});
    p.Writers.push_back(comboWriter(QStringLiteral("Combo_Mode"), 48766, modes));
    BoundPanel item(p, &root, context());
    PanelWriters writers(p.Writers, &root, bus, context());

    // 0x00F3 masked with 0xF is 3, ON, the second item, so index 1; the label shows the same
    // choice.
    chain.setHolding(1, 48766, 0x00F3);
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("ON"));
    EXPECT_EQ(bus.PendingCommand.Command, 0); // a read never writes

    chain.setHolding(1, 48766, 0x0005); // not listed: the combo keeps its item
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("??"));

    // Down moves from index 1 to "Auto"; the command is function 6, write single register, with
    // value 7, the table key rather than the index 2.
    QTest::keyClick(combo, Qt::Key_Down); // the user chooses "Auto"
    EXPECT_EQ(bus.PendingCommand.Command, 6);
    EXPECT_EQ(bus.PendingCommand.Address, 48766);
    EXPECT_EQ(bus.PendingCommand.Value, 7);
}

// radioField takes the word, value-to-radio pairs, then mask, shift and a nonzero flag; the
// masked, shifted value picks the radio, or with nonzero set any value other than zero maps to 1.
TEST_F(DescriptionElements, RadioGroupsFollowABitNonZeroOrListedValues) {
    Cells cells(QStringLiteral("Group_Test"));
    for (int k = 1; k <= 3; ++k)
        cells.radio(6, k, numbered("Radio_G", k), QString::number(k), QStringLiteral("G"));
    build(cells);
    const QString r1 = numbered("Radio_G", 1), r2 = numbered("Radio_G", 2), r3 = numbered("Radio_G", 3);
    const struct {
        const char *What;
        FieldDecode Field;
        std::uint16_t Word;
        const char *Checked;
    } cases[] = {
        {"listed value", radioField(0, {{1, r1}, {2, r2}, {5, r3}}), 5, "Radio_G3"},
        {"value not listed changes nothing", radioField(0, {{1, r1}, {2, r2}, {5, r3}}), 9, "Radio_G3"},
        {"bit 2 set", radioField(0, {{1, r1}, {0, r2}}, 1, 2), 0x0004, "Radio_G1"},
        {"bit 2 clear", radioField(0, {{1, r1}, {0, r2}}, 1, 2), 0x00FB, "Radio_G2"},
        {"non-zero", radioField(0, {{1, r3}, {0, r1}}, 0, 0, true), 0x0700, "Radio_G3"},
        {"zero", radioField(0, {{1, r3}, {0, r1}}, 0, 0, true), 0, "Radio_G1"},
        {"low byte 1", radioField(0, {{1, r2}, {0, r3}}, 0xFF, 0, false), 0x0101, "Radio_G2"},
    };
    // All cases share the root's radios, so the unlisted 9 passes only because the case before
    // left Radio_G3 checked; reordering the cases changes that result.
    for (const auto &c : cases) {
        // 0x0004 has bit 2 set, so G1; 0x00FB has it clear, so G2; 0x0101 masked with 0xFF is 1,
        // so G2.
        chain.setHolding(1, 25412, c.Word);
        // A fresh BoundPanel per case binds to the same controls; function code 3 reads the one
        // word at 25412.
        BoundPanel item(described({block(3, 25412, 1, {c.Field})}), &root, context());
        EXPECT_EQ(item.poll(bus, 0), 0) << c.What;
        EXPECT_TRUE(control<QRadioButton>(c.Checked)->isChecked()) << c.What;
        // Checking radios on a read must not post a write.
        EXPECT_EQ(bus.PendingCommand.Command, 0) << c.What;
    }
}

TEST_F(DescriptionElements, FlagColoursAreSilverUntilReadAndStayApartFromTheStaleMarking) {
    build(Cells(QStringLiteral("Group_Test"))
              .flag(7, 0, QStringLiteral("Label_Flag1"), QStringLiteral("OPV"))
              .flag(7, 1, QStringLiteral("Label_Flag2"), QStringLiteral("Others")));
    auto *set = control<QLabel>("Label_Flag1");
    auto *clear = control<QLabel>("Label_Flag2");
    // Before any read a flag is silver, 192 in each channel.
    EXPECT_EQ(GetFlagColour(set), FlagColour::Silver);
    EXPECT_EQ(set->palette().color(QPalette::WindowText), QColor(192, 192, 192));

    // Function code 4 reads input 1152; Label_Flag1 tests bit 1 and Label_Flag2 bit 8 of that one
    // word.
    BoundPanel item(described({block(4, 1152, 1,
                                     {flagField(QStringLiteral("Label_Flag1"), 0, 1),
                                      flagField(QStringLiteral("Label_Flag2"), 0, 8)})}),
                    &root, context());
    // 0x0002 sets bit 1 only, so Flag1 turns set and Flag2 clear.
    chain.setInput(1, 1152, 0x0002);
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(GetFlagColour(set), FlagColour::Set);
    EXPECT_EQ(set->palette().color(QPalette::WindowText), QColor(250, 0, 0));
    EXPECT_EQ(GetFlagColour(clear), FlagColour::Clear);
    // A clear flag takes the palette's Button colour.
    EXPECT_EQ(clear->palette().color(QPalette::WindowText), QPalette().color(QPalette::Button));
    // The stale marking looks for labels whose value colour is blue or red: flags have none.
    EXPECT_EQ(GetValueColour(set), ValueColour::None);
    EXPECT_EQ(GetValueColour(clear), ValueColour::None);
    // A read does not replace the flag's caption.
    EXPECT_EQ(set->text(), QStringLiteral("OPV"));
}

// AfterAccepted makes the second block wait on the first: function 4 at 100, then function 3 at
// 200.
TEST_F(DescriptionElements, ABlockAfterOneNotAcceptedIsNotRead) {
    RegisterBlock second = block(3, 200, 1, {field(QStringLiteral("Label_B"), 0)});
    second.AfterAccepted = true;
    BoundPanel item(described({block(4, 100, 1, {field(QStringLiteral("Label_A"), 0)}), second}), &root,
                    context());
    chain.setHolding(1, 200, 22); // input 100 unmapped: exception reply
    EXPECT_EQ(item.poll(bus, 0), 0);
    // Only the refused request was sent; the second block sent none.
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("??"));
    chain.setInput(1, 100, 11);
    EXPECT_EQ(item.poll(bus, 0), 0);
    // requests() counts from the fixture's start, so the second poll added two, one per block.
    EXPECT_EQ(requests(), 3);
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("22"));
}

TEST_F(DescriptionElements, AStepSendsItsOwnRequestsAndMayEndTheItem) {
    RegisterBlock first = block(4, 100, 1, {field(QStringLiteral("Label_A"), 0)});
    // A step gets the bus, the block's words and endItem; here the first word is used as the
    // address of a further holding read.
    first.Step = [this](Modbus &b, const BlockWords &w, bool &endItem) {
        const std::uint16_t next = w.word(0);
        bool valid = false;
        // A non-zero ReadBlock result is passed up and makes poll return 1; valid false means the
        // reply was not usable, shown as "-".
        if (ReadBlock(b, 3, next, 1, valid) != 0)
            return 1;
        SetLabelText(label("Label_B"), valid ? QString::number(b.Word(0)) : QStringLiteral("-"));
        // Setting endItem stops the item after this step, so the block at 300 is never read.
        endItem = true;
        return 0;
    };
    BoundPanel item(described({first, block(3, 300, 1)}), &root, context());
    chain.setInput(1, 100, 200);
    chain.setHolding(1, 200, 77);
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("200")); // the fields are filled first
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("77"));
    EXPECT_EQ(requests(), 2); // the block after the step is not read

    // The earlier write handler is kept and called first, so the simulated device still answers
    // each frame.
    auto answer = link.Serial->OnWrite;
    int frames = 0;
    link.Serial->OnWrite = [answer, &frames](test::ScriptedSerial &s, const QByteArray &w) {
        answer(s, w);
        s.FailWrite = ++frames == 1; // the step's request fails at the transport
    };
    // The transport failure inside the step reaches poll as 1.
    EXPECT_EQ(item.poll(bus, 0), 1);
}

TEST_F(DescriptionElements, SelectedReadIsMadeOnlyAfterAnEchoedSelectorWrite) {
    // Register 800 selects a page; the selector gets pages 64 and 65 holding 4000 and 3990.
    chain.withDevice(0, [](sim::SimDevice &d) {
        sim::PageSelector &s = d.Selectors[800];
        s.Echo = false;
        s.Pages[64] = {64, 4000};
        s.Pages[65] = {65, 3990};
        return 0;
    });
    const struct {
        const char *What;
        sim::FaultKind Kind;
        int Value;
        int Requests;
        const char *A;
    } cases[] = {
        {"write refused", sim::FaultKind::RefusedWrite, 4, 3, "??"},
        {"another word stored and echoed", sim::FaultKind::ClippedWrite, 10, 3, "??"},
        {"window answered with another function", sim::FaultKind::WrongFunction, 0, 4, "??"},
    };
    // A refused or clipped selector write costs page 64 one request and page 65 two, 3 in all;
    // when the write passes but the read comes back with another function, page 64 costs two and
    // the total is 4.
    for (const auto &c : cases) {
        link.Serial->Writes.clear();
        SetLabelText(label("Label_A"), QStringLiteral("??"));
        chain.clearFaults();
        sim::Fault f;
        f.Kind = c.Kind;
        f.Value = c.Value;
        f.Count = 1;
        // The wrong-function fault targets 1056, the register the page read uses, while the other
        // two target the selector at 800.
        f.Register = c.Kind == sim::FaultKind::WrongFunction ? 1056 : 800;
        chain.addFault(f);
        BoundPanel item(described({paged(64, 2, {field(QStringLiteral("Label_A"), 1)}),
                                   paged(65, 2, {field(QStringLiteral("Label_B"), 1)})}),
                        &root, context());
        EXPECT_EQ(item.poll(bus, 0), 0) << c.What;
        EXPECT_EQ(requests(), c.Requests) << c.What; // the item goes on with the next page
        EXPECT_EQ(label("Label_A")->text(), QString::fromLatin1(c.A)) << c.What;
        EXPECT_EQ(label("Label_B")->text(), QStringLiteral("3990")) << c.What;
    }
}

TEST_F(DescriptionElements, TransportFailureOnASelectorWriteEndsTheLoop) {
    // A transport failure while writing the selector makes poll return 1 instead of going on to
    // the next page.
    link.Serial->FailWrite = true;
    BoundPanel item(described({paged(64, 2, {field(QStringLiteral("Label_A"), 1)})}), &root, context());
    EXPECT_EQ(item.poll(bus, 0), 1);
}

TEST_F(DescriptionElements, CellsPlacedByPixelAndDrawnCells) {
    int drawn = 0;
    // at() places a cell by an exact rectangle; drawing() adds a widget painted by the given
    // callback.
    build(Cells(QStringLiteral("Group_Test"))
              .at(CellKind::Value, QStringLiteral("Label_Pixel"), {}, QRect(12, 40, 60, 16))
              .drawing(QStringLiteral("Draw_Area"), QRect(80, 40, 20, 10),
                       [&drawn](QPainter &p, const QWidget &w) {
                           ++drawn;
                           p.fillRect(w.rect(), QColor(0, 128, 0));
                       }));
    EXPECT_EQ(label("Label_Pixel")->geometry(), QRect(12, 40, 60, 16));
    // A value cell placed by pixel is still a value label and starts blue.
    EXPECT_EQ(GetValueColour(label("Label_Pixel")), ValueColour::Blue);
    auto *area = control<QWidget>("Draw_Area");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->geometry(), QRect(80, 40, 20, 10));
    // grab() renders the widget, which runs the draw callback at least once.
    const QImage image = area->grab().toImage();
    EXPECT_GE(drawn, 1);
    // (5, 5) lies inside the 20 by 10 area the callback fills green.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 128, 0));
}

TEST_F(DescriptionElements, CoilOfAMultiCoilReadFromTheDevice) {
    // Coils 24578 to 24587 are set; offsets 2 and 9 are on.
    for (int k = 0; k < 10; ++k)
        chain.setCoil(1, 24578 + k, k == 9 || k == 2);
    // Function code 1 reads ten coils; Label_A shows offset 9 and Label_B offset 3.
    BoundPanel item(described({block(1, 24578, 10,
                                     {field(QStringLiteral("Label_A"), 9, RawKind::Coil),
                                      field(QStringLiteral("Label_B"), 3, RawKind::Coil)})}),
                    &root, context());
    EXPECT_EQ(item.poll(bus, 0), 0);
    EXPECT_EQ(label("Label_A")->text(), QStringLiteral("1"));
    EXPECT_EQ(label("Label_B")->text(), QStringLiteral("0"));
}

} // namespace
} // namespace hvn
