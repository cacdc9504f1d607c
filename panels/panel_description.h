#pragma once
// A group panel described as data: the register blocks its poll item reads, how each field becomes label
// text, the controls that queue writes, and where the controls sit. One poll routine (panel_poll.h) and one
// set of write bindings (panel_writers.h) serve every panel described this way.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace hvn {

class Modbus;
struct BlockWords;

// How a register word (or a pair, low word first) is taken before it is formatted.
enum class RawKind : std::uint8_t {
    U16,      // unsigned 16-bit
    S16,      // two's-complement 16-bit
    BySigned, // signed while the device reports signed values (SignedValues 1), else unsigned
    U32,      // two registers, low word in the lower register, unsigned
    S32,      // two registers, low word first, signed
    CoilBit,  // first data byte of a coil reply: 1 when it is exactly 1, else 0
};

// Which shared factor scales a field.
enum class Factor : std::uint8_t {
    One,
    Voltage, // ScaleFactors.VoltageDivisor
    Idc,     // ScaleFactors.IdcDivisor
    Iac,     // ScaleFactors.IacDivisor
    Power,   // ScaleFactors.PowerMultiplier
    Energy,  // ScaleFactors.EnergyMultiplier
    Ten,
    Hundred,
    Thousand,
};

enum class TextForm : std::uint8_t {
    Scaled,     // value / divisor, as many decimals as the divisor has zeros
    Times,      // value * multiplier as an integer
    Centi,      // value * 0.01, two decimals
    Deci,       // value * 0.1, one decimal
    Milli,      // value * multiplier * 0.001, three decimals
    Integer,    // the value in decimal
    Duration,   // seconds as h:m:s without leading zeros
    DeviceTime, // seconds since 1970 of a register pair, no time-zone shift; empty for 0 and all ones
    Date3,      // three registers year, month, day: yyyy/mm/dd
    Date3Set,   // as Date3, but year 1970 (not set) gives the empty text
    Clock3,     // three registers hour, minute, second: hh:mm:ss
    Version,    // "V" high "." low/10 low%10
    YearWeek,   // "Y" high "W" low/10 low%10
    Enumerated, // a text from the field's table; Unknown for values not listed
    RadioPair,  // coil state: Label (the ON button) checked when the bit is 1, Other (OFF) otherwise
    Empty,      // the empty text (the block only says the label has nothing to show)
};

struct EnumText {
    int Value;
    const char *Text;
};

struct FieldDecode {
    QString Label; // objectName of the value label
    int Word = 0;  // first word of the block's reply, from 0
    RawKind Raw = RawKind::U16;
    TextForm Form = TextForm::Integer;
    Factor Scale = Factor::One;
    QString Unit; // appended as written (" V", "W", ...)
    std::vector<EnumText> Texts;
    QString Unknown; // text for values that Texts does not list
    QString Other;   // RadioPair: the button checked when the bit is not 1
};

// A fixed word written (function 6) before a block is read; its reply is not examined.
struct SelectorWrite {
    std::uint16_t Register = 0;
    std::uint16_t Value = 0;
    bool EchoChecked = false; // the window's first word echoes Value in its low byte
};

struct RegisterBlock {
    std::uint8_t Function = 4; // 1 coils, 3 holding, 4 input
    std::uint16_t Address = 0; // from 1
    std::uint16_t Count = 1;
    std::vector<SelectorWrite> Selectors; // usually none; a paged window writes 800 := page
    std::function<bool()> When;           // the block is read only while this holds (null: always)
    std::vector<FieldDecode> Fields;
    QStringList BlueAfterValid; // labels turned blue after a valid read (their writers paint them red)
    QStringList BlueAlways;     // labels turned blue after the block, valid or not
    bool EndIfInvalid = false;  // an invalid reply ends the item (result 0)
    // Hand-written extras on a valid reply, after the fields.
    std::function<void(const BlockWords &)> OnValid;
    // Hand-written extras after the block whatever its validity (not after a transport failure).
    std::function<void(bool valid)> After;
    // Cache the given word of a valid reply per slave ID (bit-field registers shared by several controls).
    int CacheWord = -1;
    std::uint16_t CacheRegister = 0;
};

// The words of a valid reply handed to hand-written extras.
struct BlockWords {
    const Modbus *Bus = nullptr;
    int Count = 0;
    std::uint16_t word(int i) const;
    std::int16_t signedWord(int i) const { return static_cast<std::int16_t>(word(i)); }
    std::uint32_t pair(int i) const { return word(i) | (static_cast<std::uint32_t>(word(i + 1)) << 16); }
    std::uint8_t byte(int i) const; // data byte i of the reply (after the byte count)
};

enum class Trigger : std::uint8_t {
    Enter,          // Return or keypad Enter in an edit
    ComboActivated, // a user's choice in a combo box
    Press,          // mouse press (any button) on a radio button or check box
    Click,          // button or picture clicked
};

// How a writer makes PendingCommand.Value.
enum class ValueFrom : std::uint8_t {
    None,         // Value is left as it is
    Fixed,        // Fixed
    TypedInt,     // integer text, divided by DivideBy (truncated toward zero)
    TypedFloat,   // decimal text times Multiply, truncated toward zero
    ComboIndex,   // the chosen item's index, or ComboValues[index] when given
    BitsOfCached, // Fixed within Mask, the other bits from the cached word of the current device
};

struct ControlWriter {
    QString Control;
    Trigger On = Trigger::Enter;
    std::int32_t Command = 6;
    bool SetsAddress = true;
    std::int32_t Address = 0;
    ValueFrom From = ValueFrom::None;
    std::uint16_t Fixed = 0;
    std::uint16_t Mask = 0;
    int Multiply = 1;              // TypedFloat
    Factor DivideBy = Factor::One; // TypedInt
    bool SignedRegister = false;   // range check: the register holds -32768..32767
    std::vector<int> ComboValues;
    QString RedLabel;     // label painted red when the write is queued
    QString RangeMessage; // own message for refused text; otherwise one naming the accepted range
    std::uint16_t CacheRegister = 0;
    std::function<bool()> Guard; // false: nothing is posted (an access check said no)
    int MinLength = 0;           // Enter posts only texts at least this long (Value from None)
};

// Where a control sits in its panel: a grid of rows and columns.
enum class CellKind : std::uint8_t {
    Caption,   // fixed text
    Value,     // value label, blue at start
    Edit,      // setting edit
    Radio,     // radio button (Text is its caption)
    Check,     // check box
    Button,    // push button
    Combo,     // combo box
    Separator, // " / " between two readings
    Picture,   // clickable picture
    Box,       // group box: the cells that follow with Parent = its name go inside
};

struct LayoutCell {
    CellKind Kind = CellKind::Caption;
    QString Name; // objectName (may be empty for plain captions)
    QString Text; // caption, or start text of a value label ("??" when empty)
    int Row = 0;
    int Column = 0;
    int ColumnSpan = 1;
    bool Hidden = false;     // hidden at start
    bool Translated = false; // caption looked up in the language table (Tag 1)
    QString Parent;          // name of the box it sits in; empty: the panel itself
    QString RadioGroup;      // radio buttons of one group exclude each other
    unsigned Colour = 0;     // text colour as 0xRRGGBB; 0 keeps the default (value labels are blue)
    int Width = 0;           // fixed width in pixels; 0 lets the grid decide
};

struct PanelDescription {
    QStringList Panels; // the item reads while any of these panels is shown
    QString Tag;        // status panel 2 text while it reads
    std::vector<RegisterBlock> Blocks;
    std::vector<ControlWriter> Writers;
    // A hand-written reader replacing Blocks: gets the bus, returns 1 on a transport failure.
    std::function<int(Modbus &)> Custom;
    // Runs before the blocks of every call that reads (after the contract's tests and the tag).
    std::function<void()> Before;
};

// The layout of one group panel's controls.
struct PanelLayout {
    QString Panel;
    std::vector<LayoutCell> Cells;
};

} // namespace hvn
