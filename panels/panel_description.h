#pragma once
// A group panel described as data: the register blocks its poll item reads, how each field becomes label
// text, the controls that queue writes, and where the controls sit. One poll routine (panel_poll.h) and one
// set of write bindings (panel_writers.h) serve every panel described this way.
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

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
    Coil,     // coil Word of a multi-coil reply, packed or one byte per coil: 1 when on, else 0
    CoilByte, // first data byte of a coil reply as it is
    // two registers, low word first; bit 31 the sign, bits 0..30 the magnitude
    SignMagnitude32,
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
    Times,      // value * multiplier as an integer, never wrapped
    Centi,      // value * 0.01, two decimals
    Deci,       // value * 0.1, one decimal
    Milli,      // value * multiplier / 1000, three decimals computed in integers
    Integer,    // the value in decimal
    Duration,   // unsigned 32-bit seconds as h:m:s without leading zeros; empty for all ones
    DeviceTime, // seconds since 1970 of a register pair, no time-zone shift; empty for 0 and all ones
    Date3,      // three registers year, month, day: yyyy/mm/dd
    Date3Set,   // as Date3, but year 1970 (not set) gives the empty text
    Clock3,     // three registers hour, minute, second: hh:mm:ss
    Version,    // "V" high "." low/10 low%10
    YearWeek,   // "Y" high "W" low/10 low%10
    Choice,     // the text of the field's choice table (a combo box: the item); Unlisted for other values
    Linear,     // Base + Step x value (LinearDecode)
    Bytes,      // text of the reply's data bytes (ByteText)
    Flag,       // no text: the label's flag colour, set for a non-zero value, clear for zero
    Radios,     // no text: checks the radio button listed for the value
    Empty,      // the empty text (the block only says the label has nothing to show)
    HourMinute, // a time of day as hour x 100 + minute: FormatHourMinute (930 -> 09:30)
    Enables,    // no text: the control is enabled for a non-zero value, disabled for zero
    // seconds as hh:mm:ss, at least two digits of hours; empty for 0 (FormatDuration)
    ClockDuration,
    // date YYYY/MM/DD of seconds since 1970 in a register pair, high word first
    DateHighFirst,
    // seconds as whole hours, Unit, whole minutes, Unit2 (no leading zeros)
    HoursMinutes,
    // "V" high/10 high%10 "." low/10 low%10 (V01.05)
    ProcessorVersion,
};

// A value and its text, for hand-written state tables.
struct EnumText {
    int Value;
    const char *Text;
};

// One table of choices: the items a combo box offers (in order), the text a value decodes to, and the
// word a chosen item writes.
struct Choice {
    int Value;
    QString Text;
};
using ChoiceTable = std::vector<Choice>;

// What a Choice field shows for a value its table does not list.
enum class Unlisted : std::uint8_t {
    Keep,      // the label keeps its text, a combo box its item
    Text,      // Fallback as it is ("??", "Error")
    Number,    // Fallback then the value in decimal ("Unknown:10")
    Bracketed, // Fallback "(" value ")" ("Error(7)")
    Suffixed,  // the value in decimal then Fallback ("75??")
};

// Base + Step x value, both counted in units of 10^-Decimals; Trim drops trailing zeros (shortest text).
// A second piece, when From > 0: values from From on give FromBase + Step x (value - From).
struct LinearDecode {
    std::int64_t Base = 0;
    std::int64_t Step = 1;
    int Decimals = 0;
    bool Trim = false;
    std::int64_t From = 0;
    std::int64_t FromBase = 0;
    // The value is first taken as (value + Add) / Divide, the remainder dropped (a rounding to a coarser
    // unit, or a cut of the digits a display does not show).
    std::int64_t Add = 0;
    std::int64_t Divide = 1;
};

// Text from the reply's data bytes First.. First+Count-1, each as a Latin-1 character: it stops at a zero
// byte when StopAtZero, and bytes outside Lo..Hi are left out.
struct ByteText {
    int First = 0;
    int Count = 0;
    bool StopAtZero = true;
    std::uint8_t Lo = 0x01;
    std::uint8_t Hi = 0xFF;
};

// A radio button checked when the field's value is Value.
struct RadioChoice {
    int Value;
    QString Radio;
};

struct FieldDecode {
    QString Label; // objectName of the value label (a combo box for a Choice field)
    int Word = 0;  // first word of the block's reply, from 0 (the coil index for RawKind::Coil)
    RawKind Raw = RawKind::U16;
    TextForm Form = TextForm::Integer;
    Factor Scale = Factor::One;
    QString Unit; // appended as written (" V", "W", ...)
    // The value is (raw >> Shift) & Mask: a low byte, one bit, a bit field. Mask 0 keeps every bit.
    std::uint8_t Shift = 0;
    std::uint32_t Mask = 0;
    bool EmptyIfAllOnes = false; // an erased entry (every bit of the raw value set) shows the empty text
    ChoiceTable Choices;
    Unlisted IfUnlisted = Unlisted::Keep;
    QString Fallback;
    LinearDecode Linear;
    ByteText Bytes;
    std::vector<RadioChoice> Radios;
    bool RadioNonZero = false; // Radios: any non-zero value counts as 1
    int MaxOf = 0;             // > 1: the largest of MaxOf consecutive raw values from Word
    int AddWord = -1;          // >= 0: the raw value at Word plus the one at AddWord (both as Raw)
    QString Unit2;             // HoursMinutes: after the minutes
    // When set, the text of the value (after raw kind, shift and mask) in place of the form; none keeps
    // the label's text. For texts that depend on an option read at each call.
    std::function<std::optional<QString>(std::int64_t value)> Format;
};

// A fixed word written (function 6) before a block is read; the read is made only when the device echoed
// the write.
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
    bool AfterAccepted = false; // read only when the block before was read and its reply accepted
    // Hand-written extras on a valid reply, after the fields.
    std::function<void(const BlockWords &)> OnValid;
    // OnValid and the BlueAfterValid labels decode with the device's fields (scale, phases, signed family):
    // they wait until the device's identity is read.
    bool DecodesWithDevice = false;
    // Hand-written extras after the block whatever its validity (not after a transport failure).
    std::function<void(bool valid)> After;
    // A step on a valid reply, after the fields are filled: it may send requests of its own (1: a transport
    // failure, the item ends with 1) and may end the item (endItem). The words are the block's reply only
    // until its first request.
    std::function<int(Modbus &bus, const BlockWords &w, bool &endItem)> Step;
    // Cache the given word of a valid reply per slave ID (bit-field registers shared by several controls).
    int CacheWord = -1;
    std::uint16_t CacheRegister = 0;
};

// The words of a valid reply handed to hand-written extras.
struct BlockWords {
    const Modbus *Bus = nullptr;
    int Count = 0;
    int Coils = 0; // coils asked for by a function 1 read
    std::uint16_t word(int i) const;
    std::int16_t signedWord(int i) const { return static_cast<std::int16_t>(word(i)); }
    std::uint32_t pair(int i) const { return word(i) | (static_cast<std::uint32_t>(word(i + 1)) << 16); }
    std::uint8_t byte(int i) const; // data byte i of the reply (after the byte count)
    // Coil k: one data byte per coil (byte count = coils asked for; 1 is on) or packed (bit k % 8 of byte
    // k / 8).
    bool coil(int k) const;
};

enum class Trigger : std::uint8_t {
    Enter,          // Return or keypad Enter in an edit
    ComboActivated, // a user's choice in a combo box
    Click,          // button, radio button, check box or picture clicked (never the bare press)
    ClickChecks,    // a user's click checks a radio button that was not checked (a read posts nothing)
};

// How a writer makes PendingCommand.Value.
enum class ValueFrom : std::uint8_t {
    None,         // Value is left as it is
    Fixed,        // Fixed
    TypedInt,     // integer text, divided by DivideBy (truncated toward zero)
    TypedFloat,   // decimal text times Multiply, truncated toward zero
    ComboIndex,   // the chosen item's index, or Choices[index].Value when a table is given
    BitsOfCached, // Fixed within Mask, the other bits from the cached word of the device the click is for
    MergedBits,   // Fixed within Mask as a merge command: the runner keeps each device's other bits
    Computed,     // Compute() at the trigger (a word the page makes of other controls)
    MergedToggle, // the masked bits of the device's cached word flipped, as a merge command; nothing
                  // while the current device has no cached word of the register
};

// How typed text is read: Strict refuses text that is not a number; Lenient reads it as the shared string
// conversions do (SafeStrToInt with hex, SafeStrToFloat; unreadable text counts as 0).
enum class Parsing : std::uint8_t { Strict, Lenient };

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
    Parsing Parse = Parsing::Strict;
    // An own range of register words (after scaling), narrower than the register's.
    bool OwnRange = false;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    ChoiceTable Choices;
    QString RedLabel;     // label painted red when the write is queued
    QString RangeMessage; // own message for refused text; otherwise one naming the accepted range
    std::uint16_t CacheRegister = 0;
    std::function<bool()> Guard; // false: nothing is posted (an access check said no)
    int MinLength = 0;           // Enter posts only texts at least this long (Value from None)
    // The control belongs to a page built later; the writer binds it once polling begins.
    bool LaterPage = false;
    std::function<std::uint16_t()> Compute; // ValueFrom::Computed
    std::function<std::uint16_t()> Value2;  // when given, PendingCommand.Value2 (a register pair's second)
    QString RedLabel2;                      // a second label painted red (the pair's second register)
    // When given, the register at the trigger (not Address).
    std::function<std::int32_t()> AddressFrom;
    // Typed values: negated before the range check while this holds (a sign chosen beside the edit).
    std::function<bool()> Negate;
    std::uint16_t Offset = 0; // added to a typed word after its checks (a flag bit the register wants)
    // What is queued is made with the device's fields (its phase count), as a device factor's typed value.
    bool UsesDeviceFields = false;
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
    Flag,      // label whose flag colour a read sets (silver until then); the stale marking leaves it
    Drawing,   // an area painted by the cell's Draw hook
    Selector,  // Ind/Cap selector: a list one item high whose top item is the choice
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
    QRect Pixel;             // placed at this rectangle instead of the grid (when not null)
    ChoiceTable Items;       // a combo box's items, none chosen at start
    std::function<void(QPainter &, const QWidget &)> Draw; // Drawing: paints the area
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
    // The content is taller than the panel's expanded height and scrolls inside it.
    bool Scrolls = false;
};

} // namespace hvn
