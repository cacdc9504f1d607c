/*
 * Turns Modbus register replies into the texts, colours, radio checks and combo choices of panel
 * controls, and runs each described panel's poll. A BoundPanel looks up its control names once,
 * then poll walks its blocks in order. For each block, readBlock writes the selector registers and
 * checks their echoes, reads the block through ReadBlock and counts misses toward stale marking.
 * On a usable reply, fill decodes each field through fieldValue and FieldText, and labels are
 * painted blue. BlockWords is the view of the bus's response buffer that the decoders read. The
 * device fields that ReadIdentity fills (scale factors, signed family) change how some fields are
 * decoded, and WordCache keeps one word per register and slave ID.
 */
#include "panels/panel_poll.h"

#include "link/convert.h"
#include "link/modbus.h"
#include "panels/name_index.h"
#include "panels/oem_forms.h"
#include "panels/shown_from.h"
#include "panels/value_label.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

namespace hvn {

std::uint16_t BlockWords::word(int i) const {
    // An index outside 0..Count-1, or a missing bus, gives 0 without asking the bus.
    return (Bus && i >= 0 && i < Count) ? Bus->Word(i) : 0;
}

std::uint8_t BlockWords::byte(int i) const {
    // Data byte i sits after the three bytes before the data, so 3 + i must stay inside the
    // buffer; the check is against the buffer's size, not the reply's length.
    if (!Bus || i < 0 || i >= Modbus::ResponseBufferSize - 3)
        return 0;
    return Bus->ResponseBuffer[static_cast<std::size_t>(3 + i)];
}

bool BlockWords::coil(int k) const {
    if (!Bus || k < 0)
        return false;
    // When more than one coil was asked for and the byte count equals the coil count, the reply
    // has one byte per coil. Otherwise the coils are packed low bit first: coil 10 is bit 2 of
    // byte 1. The two byte counts agree only when one coil is asked for.
    if (Coils > 1 && Bus->ResponseBuffer[2] == Coils)
        return byte(k) == 1;
    return (byte(k / 8) >> (k % 8)) & 1;
}

void WordCache::store(std::uint16_t reg, std::uint8_t slaveId, std::uint16_t word) {
    // The first store of a register creates its array of 256 empty slots, one for each 8-bit slave
    // ID.
    Words[reg][slaveId] = word;
}

void WordCache::drop(std::uint16_t reg, std::uint8_t slaveId) {
    // A register never stored stays absent; only an existing slot is emptied.
    const auto it = Words.find(reg);
    if (it != Words.end())
        it->second[slaveId].reset();
}

const WindowScaleFactors &PanelContext::scale() const {
    static const WindowScaleFactors defaults;
    // With no device state, a static default set is returned, so the returned reference always
    // stays valid.
    return Device ? Device->ScaleFactors : defaults;
}

std::optional<std::uint16_t> WordCache::find(std::uint16_t reg, std::uint8_t slaveId) const {
    // A read that inserts nothing; it is empty for a register never stored or a slot that was
    // dropped.
    const auto it = Words.find(reg);
    if (it == Words.end())
        return std::nullopt;
    return it->second[slaveId];
}

bool IsDeviceFactor(Factor f) {
    // These five come from the device's scale word; every other factor is a fixed number in
    // FactorValue.
    return f == Factor::Voltage || f == Factor::Idc || f == Factor::Iac || f == Factor::Power ||
           f == Factor::Energy;
}

bool ScaledByDevice(const FieldDecode &f) {
    // A field with its own Format decides its text itself, so only a field without one is bound by
    // a device factor; BySigned always depends on the device's signed family.
    return f.Raw == RawKind::BySigned || (!f.Format && IsDeviceFactor(f.Scale));
}

int FactorValue(Factor f, const WindowScaleFactors &scale) {
    // Divisors and multipliers come back alike; the text form decides their use (Times multiplies,
    // Milli multiplies and then prints three decimals, Scaled hands the factor to FormatScaled).
    // The final return 1 covers a value outside the listed cases.
    switch (f) {
    case Factor::One:
        return 1;
    case Factor::Voltage:
        return scale.VoltageDivisor;
    case Factor::Idc:
        return scale.IdcDivisor;
    case Factor::Iac:
        return scale.IacDivisor;
    case Factor::Power:
        return scale.PowerMultiplier;
    case Factor::Energy:
        return scale.EnergyMultiplier;
    case Factor::Ten:
        return 10;
    case Factor::Hundred:
        return 100;
    case Factor::Thousand:
        return 1000;
    }
    return 1;
}

QString VersionText(std::uint16_t word) {
    // The high byte comes first, then the low byte as low/10 followed by low%10: 0x0105 gives
    // "V1.05", and a low byte of 123 gives "12" then "3", so "V1.123".
    const int low = word & 0xFF;
    return "V" + QString::number(word >> 8) + "." + QString::number(low / 10) + QString::number(low % 10);
}

QString YearWeekText(std::uint16_t word) {
    // The same split, with "Y" and "W": 0x1505 gives "Y21W05".
    const int low = word & 0xFF;
    return "Y" + QString::number(word >> 8) + "W" + QString::number(low / 10) + QString::number(low % 10);
}

namespace {

// Declared ahead so that rawValue, above it, can call it.
std::int64_t rawAt(const FieldDecode &f, int word, const BlockWords &w, std::uint8_t signedValues);

// The raw value, or the largest of several, or the sum of two.
std::int64_t rawValue(const FieldDecode &f, const BlockWords &w, std::uint8_t signedValues) {
    // With MaxOf 3 and Word 4, words 4, 5 and 6 are compared; a MaxOf of 0 or 1 reads only the
    // first word. A negative AddWord adds nothing; otherwise the word there is read with the same
    // raw kind and added.
    std::int64_t v = rawAt(f, f.Word, w, signedValues);
    for (int k = 1; k < f.MaxOf; ++k)
        v = std::max(v, rawAt(f, f.Word + k, w, signedValues));
    if (f.AddWord >= 0)
        v += rawAt(f, f.AddWord, w, signedValues);
    return v;
}

std::int64_t rawAt(const FieldDecode &f, int word, const BlockWords &w, std::uint8_t signedValues) {
    switch (f.Raw) {
    case RawKind::U16:
        return w.word(word);
    case RawKind::S16:
        return w.signedWord(word);
    case RawKind::BySigned:
        // The device's family (TakeModelType) decides the sign, so 0xFFFF reads as -1 on a signed
        // device and as 65535 on any other.
        return signedValues == 1 ? std::int64_t{w.signedWord(word)} : std::int64_t{w.word(word)};
    case RawKind::U32:
        return w.pair(word);
    case RawKind::S32:
        // Going through int32 makes a pair of 0xFFFFFFFF read as -1.
        return static_cast<std::int32_t>(w.pair(word));
    case RawKind::CoilBit:
        // The CoilBit and CoilByte kinds ignore the word index and look only at the first data
        // byte.
        return w.byte(0) == 1 ? 1 : 0;
    case RawKind::Coil:
        return w.coil(word) ? 1 : 0;
    case RawKind::CoilByte:
        return w.byte(0);
    case RawKind::SignMagnitude32:
        return SignMagnitude(w.pair(word));
    }
    return 0;
}

bool allOnes(const FieldDecode &f, const BlockWords &w) {
    const bool pair = f.Raw == RawKind::U32 || f.Raw == RawKind::S32 || f.Raw == RawKind::SignMagnitude32;
    // Looks only at the field's first word, or its first pair for the 32-bit kinds, whatever
    // MaxOf, AddWord, Shift or Mask say.
    return pair ? w.pair(f.Word) == 0xFFFFFFFFu : w.word(f.Word) == 0xFFFF;
}

// The raw value with the field's shift and mask applied.
std::int64_t fieldValue(const FieldDecode &f, const BlockWords &w, std::uint8_t signedValues) {
    std::int64_t v = rawValue(f, w, signedValues);
    // The shift comes before the mask, and it is capped at 63 because shifting a 64-bit value by
    // 64 or more is undefined. Shift 4 with mask 0xF on 0x1234 gives 0x123, then 3.
    if (f.Shift > 0)
        v >>= std::min<int>(f.Shift, 63);
    if (f.Mask != 0)
        v &= f.Mask;
    return v;
}

QString twoDigits(int n) {
    // Tens and then units: 7 gives "07", 123 gives "123".
    return QString::number(n / 10) + QString::number(n % 10);
}

QString dateText(const BlockWords &w, int first) {
    // Three words in a row; the first is printed as it stands and the next two as two digits each,
    // so the words 5, 3, 9 give "5/03/09".
    return QString::number(w.word(first)) + "/" + twoDigits(w.word(first + 1)) + "/" +
           twoDigits(w.word(first + 2));
}

QString durationText(std::uint32_t seconds) {
    // Hours are not capped, and minutes and seconds are not padded: 3725 gives "1:2:5".
    return QString::number(seconds / 3600) + ":" + QString::number((seconds % 3600) / 60) + ":" +
           QString::number(seconds % 60);
}

} // namespace

QString DecimalText(std::int64_t n, int decimals, bool trim) {
    // The magnitude is negated in unsigned arithmetic, so the most negative int64 gives its
    // magnitude without overflow.
    const bool negative = n < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::uint64_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString text = QString::number(magnitude / unit);
    // The field width pads the fraction with leading zeros to `decimals` digits: 5 with 3 decimals
    // gives "0" and "005", so "0.005".
    QString fraction = QStringLiteral("%1").arg(magnitude % unit, decimals, 10, QLatin1Char('0'));
    if (trim)
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    // With 0 decimals no point is added. After trim, 1200 with 2 decimals gives "12", and -1234
    // with 2 decimals gives "-12.34".
    if (decimals > 0 && !fraction.isEmpty())
        text += "." + fraction;
    return negative ? "-" + text : text;
}

namespace {

std::optional<QString> choiceText(const FieldDecode &f, std::int64_t v) {
    // The first Choice whose value matches wins. For an unlisted value with the fallback "Code "
    // and the value 7, Number gives "Code 7" and Bracketed gives "Code (7)"; Keep gives no text,
    // so the label keeps what it has.
    for (const Choice &c : f.Choices)
        if (c.Value == v)
            return c.Text;
    switch (f.IfUnlisted) {
    case Unlisted::Keep:
        return std::nullopt;
    case Unlisted::Text:
        return f.Fallback;
    case Unlisted::Number:
        return f.Fallback + QString::number(v);
    case Unlisted::Bracketed:
        return f.Fallback + "(" + QString::number(v) + ")";
    case Unlisted::Suffixed:
        return QString::number(v) + f.Fallback;
    }
    return std::nullopt;
}

QString byteText(const ByteText &b, const BlockWords &w) {
    QString text;
    // Bytes outside Lo..Hi are skipped rather than replaced, so the text can be shorter than
    // Count. A zero byte ends the text only when StopAtZero is set.
    for (int i = b.First; i < b.First + b.Count; ++i) {
        const std::uint8_t c = w.byte(i);
        if (c == 0 && b.StopAtZero)
            break;
        if (c >= b.Lo && c <= b.Hi)
            text += QChar(static_cast<ushort>(c));
    }
    return text;
}

} // namespace

std::optional<QString> FieldText(const FieldDecode &f, const BlockWords &w, const WindowScaleFactors &scale,
                                 std::uint8_t signedValues) {
    // The erased check comes first, so an all-ones field shows empty before its Format or form
    // sees it. A Format function then overrides Form completely, and its empty result leaves the
    // label as it is.
    if (f.EmptyIfAllOnes && allOnes(f, w))
        return QString();
    const std::int64_t v = fieldValue(f, w, signedValues);
    if (f.Format) {
        const std::optional<QString> text = f.Format(v);
        return text ? std::optional<QString>(*text + f.Unit) : std::nullopt;
    }
    // Only Scaled, Times and Milli use this factor.
    const std::int64_t factor = FactorValue(f.Scale, scale);
    switch (f.Form) {
    case TextForm::Scaled:
        return FormatScaled(static_cast<float>(v), static_cast<int>(factor)) + f.Unit;
    case TextForm::Times:
        // The raw value 12 with the factor Ten gives "120".
        return QString::number(v * factor) + f.Unit;
    case TextForm::Centi:
        return FormatCenti(static_cast<float>(v)) + f.Unit;
    case TextForm::Deci:
        return FormatDeci(static_cast<float>(v)) + f.Unit;
    case TextForm::Milli:
        // The raw value 1234 with the factor One gives "1.234".
        return DecimalText(v * factor, 3) + f.Unit;
    case TextForm::Integer:
        return QString::number(v) + f.Unit;
    case TextForm::Duration: {
        // A run time is an unsigned count; an erased one (all bits set) is no time at all.
        const auto seconds = static_cast<std::uint32_t>(v);
        return seconds == 0xFFFFFFFFu ? QString() : durationText(seconds) + f.Unit;
    }
    case TextForm::DeviceTime: {
        const std::uint16_t lo = w.word(f.Word), hi = w.word(f.Word + 1);
        // Reads the two words itself, ignoring Shift and Mask, and passes their bytes in the order
        // lo high, lo low, hi high, hi low.
        return FormatRegisterTime(lo >> 8, lo & 0xFF, hi >> 8, hi & 0xFF, 0) + f.Unit;
    }
    case TextForm::Date3:
        return dateText(w, f.Word) + f.Unit;
    case TextForm::Date3Set:
        // A first word of 1970 shows empty instead of a date.
        return w.word(f.Word) == 1970 ? QString() : dateText(w, f.Word) + f.Unit;
    case TextForm::Clock3:
        return twoDigits(w.word(f.Word)) + ":" + twoDigits(w.word(f.Word + 1)) + ":" +
               twoDigits(w.word(f.Word + 2));
    case TextForm::Version:
        // These forms, like Bytes, DateHighFirst and ProcessorVersion, add no Unit.
        return VersionText(w.word(f.Word));
    case TextForm::YearWeek:
        return YearWeekText(w.word(f.Word));
    case TextForm::Choice: {
        const std::optional<QString> text = choiceText(f, v);
        return text ? std::optional<QString>(*text + f.Unit) : std::nullopt;
    }
    case TextForm::Linear: {
        const LinearDecode &d = f.Linear;
        // Divide truncates toward zero. With Step 5, Base 0, Decimals 1 and no From, v = 7 gives
        // 35, then "3.5". With From 10 and FromBase 100, x = 12 gives 100 + 5 * 2 = 110, then
        // "11.0".
        const std::int64_t x = d.Divide > 1 ? (v + d.Add) / d.Divide : v + d.Add;
        const std::int64_t n =
            d.From > 0 && x >= d.From ? d.FromBase + d.Step * (x - d.From) : d.Base + d.Step * x;
        return DecimalText(n, d.Decimals, d.Trim) + f.Unit;
    }
    case TextForm::Bytes:
        return byteText(f.Bytes, w);
    case TextForm::Empty:
        return QString();
    case TextForm::HourMinute:
        return FormatHourMinute(static_cast<std::uint16_t>(v)) + f.Unit;
    case TextForm::ClockDuration:
        return FormatDuration(static_cast<std::uint32_t>(v)) + f.Unit;
    case TextForm::DateHighFirst:
        return DateHighFirstText(w.word(f.Word), w.word(f.Word + 1));
    case TextForm::HoursMinutes:
        return HoursMinutesText(v, f.Unit, f.Unit2);
    case TextForm::ProcessorVersion:
        return ProcessorVersionText(w.word(f.Word));
    case TextForm::Flag:
    case TextForm::Radios:
    case TextForm::Enables:
        // fill handles these forms without any text, so they fall through to no text.
        break;
    }
    return std::nullopt;
}

void PaintBlue(QWidget *w) {
    // Widgets that are not labels are left alone.
    if (auto *l = qobject_cast<QLabel *>(w))
        SetValueColour(l, ValueColour::Blue);
}

void PaintRed(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w))
        MarkQueued(l);
}

void SetLabelText(QWidget *w, const QString &text) {
    if (auto *l = qobject_cast<QLabel *>(w)) {
        // NoteRefilled comes after setText, so it sees the new text.
        l->setText(text);
        NoteRefilled(l);
    }
}

void SetReadText(QWidget *w, const QString &text) {
    if (!w)
        return;
    // KeepNotReadLook must come before the new text, so that the look from before the first read
    // is what gets kept.
    KeepNotReadLook(w, ReadText);
    SetLabelText(w, text);
}

namespace {

// Both forms: packed (ceil(n / 8) data bytes) and one byte per coil (n data bytes).
bool coilReplyOk(const Modbus &bus, std::uint16_t count) {
    // A single coil needs six bytes: the three header bytes, one data byte and two bytes after it.
    // For 10 coils the byte count must be 2 (packed) or 10, and the length must be at least that
    // count plus 5.
    if (count <= 1)
        return bus.ResponseLength >= 6;
    const int bytes = bus.ResponseBuffer[2];
    return (bytes == (count + 7) / 8 || bytes == count) && bus.ResponseLength >= bytes + 5;
}

} // namespace

bool BlockReplyOk(const Modbus &bus, std::uint8_t function, std::uint16_t count) {
    if (!bus.ReplyOk(function))
        return false;
    // A reply shorter than the words asked for (possible over TCP, where no length check is made) would
    // show zeros from the cleared buffer as if the device had sent them.
    if (function == 1)
        return coilReplyOk(bus, count);
    // For 33 words the reply must be at least 71 bytes long and report at least 66 data bytes; a
    // larger byte count is accepted.
    return bus.ResponseLength >= 2 * count + 5 && bus.ResponseBuffer[2] >= 2 * count;
}

bool EchoOk(const Modbus &bus, std::uint16_t address, std::uint16_t value) {
    // Addresses here start at 1 and go out one lower, so register 1 is sent as 0. The echo is
    // compared high byte first, in bytes 2 to 5.
    const auto wire = static_cast<std::uint16_t>(address - 1);
    const auto &r = bus.ResponseBuffer;
    return bus.ReplyOk(6) && bus.ResponseLength >= 8 && r[2] == (wire >> 8) && r[3] == (wire & 0xFF) &&
           r[4] == (value >> 8) && r[5] == (value & 0xFF);
}

int ReadBlock(Modbus &bus, std::uint8_t function, std::uint16_t address, std::uint16_t count, bool &valid) {
    // Cleared first so that a transport failure never leaves a true value from an earlier read.
    valid = false;
    if (bus.Request(address, count, function) != 0)
        return 1;
    valid = BlockReplyOk(bus, function, count);
    return 0;
}

void TakeVersionBlock(DeviceState &device, const BlockWords &w) {
    // Words 23, 24 and 32 of the block; word 24 also goes into decoding the scale word. A shorter
    // block would give zeros here.
    device.StringCount = w.word(23);
    device.PhaseCount = w.word(24);
    ScaleFactors decoded;
    DecodeScaleWord(w.word(32), w.word(24), decoded);
    device.ScaleFactors = decoded;
}

void TakeModelType(DeviceState &device, std::optional<std::uint16_t> modelType) {
    // The family is the high byte. Only the four listed families set SignedValues to 1; any other
    // family, and a refused read (family 0), set it to 0.
    const int family = modelType ? *modelType >> 8 : 0;
    device.SignedValues = (family == 0x20 || family == 0x21 || family == 0x30 || family == 0x31) ? 1 : 0;
}

bool ModelTypeAnswered(const Modbus &bus, bool valid) {
    // An exception reply to function 3 counts as an answer: it settles the signedness (as 0) even
    // though it holds no word.
    return valid || bus.ExceptionReplied(3);
}

void NoteIdentityRead(DeviceState &device, const Modbus &bus, bool blockValid, bool modelAnswered) {
    // AnyDevice is never replaced here.
    if (device.FieldsReadFrom == DeviceState::AnyDevice)
        return;
    // A miss in reading the same device again leaves its fields its own.
    if (blockValid && modelAnswered)
        device.FieldsReadFrom = bus.CurrentSlaveId;
    else if (device.FieldsReadFrom != bus.CurrentSlaveId)
        device.FieldsReadFrom = DeviceState::NoDevice;
}

int ReadIdentity(Modbus &bus, DeviceState &device) {
    bool blockValid = false;
    if (ReadBlock(bus, 4, 40963, 33, blockValid) != 0)
        return 1;
    // Must be taken before the next request, which overwrites the response buffer that BlockWords
    // reads.
    if (blockValid)
        TakeVersionBlock(device, BlockWords{&bus, 33});
    bool valid = false;
    // A transport failure on either request returns before NoteIdentityRead, so FieldsReadFrom
    // stays as it was.
    if (ReadBlock(bus, 3, 25338, 1, valid) != 0)
        return 1;
    const bool answered = ModelTypeAnswered(bus, valid);
    if (answered)
        TakeModelType(device, valid ? std::optional<std::uint16_t>(bus.Word(0)) : std::nullopt);
    NoteIdentityRead(device, bus, blockValid, answered);
    return 0;
}

namespace {

QPointer<QWidget> lookup(QWidget *root, const QString &name) {
    // An empty name binds to nothing. Root itself is matched without a search, and the QPointer
    // turns null if the widget is destroyed later.
    if (!root || name.isEmpty())
        return nullptr;
    if (root->objectName() == name)
        return root;
    return FindNamed(root, name);
}

} // namespace

QStringList DescriptionNames(const PanelDescription &d) {
    QStringList names = d.Panels;
    for (const RegisterBlock &b : d.Blocks) {
        for (const FieldDecode &f : b.Fields) {
            names << f.Label;
            for (const RadioChoice &r : f.Radios)
                names << r.Radio;
        }
        names << b.BlueAfterValid << b.BlueAlways;
    }
    for (const ControlWriter &w : d.Writers) {
        // A writer with LaterPage gives no control name, but its red labels still count. Empty
        // names are removed at the end, and duplicates are kept.
        if (!w.LaterPage)
            names << w.Control;
        names << w.RedLabel << w.RedLabel2;
    }
    names.removeAll(QString());
    return names;
}

BoundPanel::BoundPanel(PanelDescription description, QWidget *root, PanelContext ctx)
    : Description(std::move(description)), Ctx(ctx), Root(root) {}

void BoundPanel::bind() {
    if (Bound)
        return;
    // Set before the lookups, so only the first call binds; a name not found then stays null for
    // good. Fields and Radios each get one entry per FieldDecode, so b.Fields[i] pairs with
    // Fields[i] in fill and waitsForDevice.
    Bound = true;
    for (const QString &name : Description.Panels)
        Panels.push_back(lookup(Root, name));
    for (const RegisterBlock &bs : Description.Blocks) {
        Block b{&bs, {}, {}, {}, {}, 0, 0, {}};
        for (const FieldDecode &f : bs.Fields) {
            b.Fields.push_back(lookup(Root, f.Label));
            // Bound before the first read: the looks kept are those before it.
            if (f.Form == TextForm::Flag || qobject_cast<QComboBox *>(b.Fields.back().data()))
                ShowsDeviceState(b.Fields.back());
            std::vector<QPointer<QWidget>> radios;
            for (const RadioChoice &r : f.Radios) {
                radios.push_back(lookup(Root, r.Radio));
                ShowsDeviceState(radios.back());
            }
            // Pushed even when the list is empty, so the lists keep their index alignment with the
            // fields.
            b.Radios.push_back(std::move(radios));
        }
        for (const QString &n : bs.BlueAfterValid)
            b.BlueAfter.push_back(lookup(Root, n));
        for (const QString &n : bs.BlueAlways)
            b.BlueAlways.push_back(lookup(Root, n));
        Blocks.push_back(std::move(b));
    }
}

bool BoundPanel::shown() {
    bind();
    // isHidden tests the widget's own flag, not its parents'. Missing or destroyed panels do not
    // count, and an item with no panels is never shown.
    for (const QPointer<QWidget> &p : Panels)
        if (p && !p->isHidden())
            return true;
    return false;
}

int BoundPanel::poll(Modbus &bus, std::uint8_t stopFlag) {
    // The order of the checks is the contract's: the stop flag ends the loop even while a command
    // is queued or the item is hidden.
    if (stopFlag == 1)
        return 1;
    if (bus.PendingCommand.Command != 0)
        return 0;
    if (!shown())
        return 0;
    bus.host().setStatusText(2, Description.Tag);
    if (Description.Before)
        Description.Before();
    // A Custom routine replaces the block loop, and its result is the poll's result.
    if (Description.Custom)
        return Description.Custom(bus);
    // accepted carries each block's result to the next one. An AfterAccepted block runs only right
    // after a block whose reply was accepted. A skipped block leaves accepted false, and so does a
    // block that returns early, because readBlock clears it first.
    bool accepted = false;
    for (Block &b : Blocks) {
        if (b.Description->AfterAccepted && !accepted)
            continue;
        bool endItem = false;
        if (readBlock(bus, b, accepted, endItem) != 0)
            return 1;
        if (endItem)
            return 0;
    }
    return 0;
}

namespace {

// The selector writes of a block; selected is false when one of them was not echoed.
int writeSelectors(Modbus &bus, const RegisterBlock &s, bool &selected) {
    // Each selector is a function 6 write. The first one not echoed stops the list, and the
    // selectors after it are not written. An empty list counts as selected.
    selected = true;
    for (const SelectorWrite &sel : s.Selectors) {
        if (bus.Request(sel.Register, sel.Value, 6) != 0)
            return 1;
        if (!EchoOk(bus, sel.Register, sel.Value)) {
            selected = false;
            return 0;
        }
    }
    return 0;
}

bool pageEchoed(const Modbus &bus, const RegisterBlock &s) {
    // Only selectors marked EchoChecked are compared, on low bytes only: the value 0x0102 needs
    // the low byte of word 0 to be 0x02.
    for (const SelectorWrite &sel : s.Selectors)
        if (sel.EchoChecked && (bus.Word(0) & 0xFF) != (sel.Value & 0xFF))
            return false;
    return true;
}

} // namespace

// Ten reads in a row without a usable reply (none, or one that failed its CRC, ID or shape check) turn the
// block's values "??" in red, whatever other blocks get; an exception reply holds no values but is an
// answer (a panel the model lacks must not flicker).
constexpr int BlockStaleCount = 10;

void BoundPanel::countRead(const Modbus &bus, Block &b, bool usable) {
    // Misses count per device. A change of slave resets the count and forgets the marks without
    // repainting the labels.
    if (b.Slave != bus.CurrentSlaveId) {
        b.Slave = bus.CurrentSlaveId;
        b.Misses = 0;
        b.MarkedStale.clear();
    }
    // An exception reply resets the count but leaves stale labels as they are. Only a usable reply
    // turns the labels this block marked, if still red, back to blue.
    if (usable || bus.ExceptionReplied(b.Description->Function)) {
        b.Misses = 0;
        if (usable) {
            for (const QPointer<QWidget> &w : b.MarkedStale) {
                auto *l = qobject_cast<QLabel *>(w.data());
                if (l && GetValueColour(l) == ValueColour::Red)
                    SetValueColour(l, ValueColour::Blue);
            }
            b.MarkedStale.clear();
        }
        return;
    }
    // Marking happens only on exactly the tenth miss. Later misses pass the count and mark nothing
    // again.
    if (++b.Misses != BlockStaleCount)
        return;
    for (const auto *list : {&b.Fields, &b.BlueAfter, &b.BlueAlways})
        for (const QPointer<QWidget> &w : *list) {
            auto *l = qobject_cast<QLabel *>(w.data());
            if (!l || GetValueColour(l) != ValueColour::Blue)
                continue;
            MarkStale(l);
            b.MarkedStale.push_back(w);
        }
}

bool BoundPanel::waitsForDevice(const Block &b, const QWidget *label, const Modbus &bus) const {
    // Once the identity is read for this slave, no label waits.
    if (Ctx.fieldsReadFor(bus.CurrentSlaveId))
        return false;
    const std::vector<FieldDecode> &fields = b.Description->Fields;
    // Labels are matched by pointer against the block's own fields, so a label that is not one of
    // its fields never waits.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (b.Fields[i] == label && ScaledByDevice(fields[i]))
            return true;
    return false;
}

int BoundPanel::readBlock(Modbus &bus, Block &b, bool &accepted, bool &endItem) {
    const RegisterBlock &s = *b.Description;
    // Cleared first, so a block skipped by When, or by an unechoed selector, counts as not
    // accepted. Those early returns come before countRead and so are not counted as misses.
    accepted = false;
    if (s.When && !s.When())
        return 0;
    bool selected = false;
    if (writeSelectors(bus, s, selected) != 0)
        return 1;
    if (!selected)
        return 0; // another page would show under this block's labels
    bool valid = false;
    if (ReadBlock(bus, s.Function, s.Address, s.Count, valid) != 0)
        return 1;
    // A reply to another page is treated like an unusable reply and counts as a miss.
    valid = valid && pageEchoed(bus, s);
    accepted = valid;
    countRead(bus, b, valid);
    if (valid) {
        // A coil read has no words and Count coils; a register read has Count words and no coils.
        const BlockWords w = s.Function == 1 ? BlockWords{&bus, 0, s.Count} : BlockWords{&bus, s.Count, 0};
        fill(b, w);
        if (s.CacheWord >= 0 && Ctx.Cache)
            Ctx.Cache->store(s.CacheRegister, bus.CurrentSlaveId, w.word(s.CacheWord));
        // Blue paint and OnValid wait for the identity only when the block says it decodes with
        // the device's fields.
        const bool decoded = Ctx.fieldsReadFor(bus.CurrentSlaveId) || !s.DecodesWithDevice;
        for (std::size_t k = 0; k < b.BlueAfter.size(); ++k)
            if (decoded && !waitsForDevice(b, b.BlueAfter[k], bus))
                PaintBlue(b.BlueAfter[k]);
        if (s.OnValid && decoded)
            s.OnValid(w);
        if (s.Step && s.Step(bus, w, endItem) != 0)
            return 1;
    }
    for (const QPointer<QWidget> &l : b.BlueAlways)
        if (b.Misses < BlockStaleCount && !waitsForDevice(b, l, bus))
            PaintBlue(l);
    if (s.After)
        s.After(valid);
    // Either Step or an invalid read of an EndIfInvalid block ends the item's blocks for this
    // poll.
    endItem = endItem || (!valid && s.EndIfInvalid);
    return 0;
}

namespace {

void checkRadio(const FieldDecode &f, const std::vector<QPointer<QWidget>> &radios, std::int64_t v,
                std::uint8_t slaveId) {
    // RadioNonZero turns any non-zero value into 1. Every radio is marked as read from slaveId,
    // including one whose lookup is null.
    if (f.RadioNonZero)
        v = v != 0 ? 1 : 0;
    for (std::size_t k = 0; k < f.Radios.size(); ++k) {
        auto *button = qobject_cast<QAbstractButton *>(radios[k].data());
        MarkReadFrom(button, slaveId);
        const bool on = f.Radios[k].Value == v;
        // A radio is cleared by its partner; a check box stands alone and is cleared here.
        if (!button || (!on && button->autoExclusive()))
            continue;
        // Signals are blocked so that checking the button does not run its click handlers as if
        // the user had pressed it.
        const QSignalBlocker block(button);
        button->setChecked(on);
    }
}

void chooseItem(const FieldDecode &f, QComboBox *combo, std::int64_t v) {
    // Choice k is item k, so the combo's items must be in the Choices' order. An unlisted value
    // clears the selection to -1 unless IfUnlisted is Keep.
    for (std::size_t k = 0; k < f.Choices.size(); ++k) {
        if (f.Choices[k].Value != v)
            continue;
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(static_cast<int>(k));
        return;
    }
    if (f.IfUnlisted == Unlisted::Keep)
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
}

} // namespace

void BoundPanel::fill(const Block &b, const BlockWords &w) {
    const WindowScaleFactors &scale = Ctx.scale();
    const std::uint8_t signedValues = Ctx.signedValues();
    const std::vector<FieldDecode> &fields = b.Description->Fields;
    // A read of the device shown before shows no flag, check or choice; its texts are held apart.
    const bool held = ValuesHeld(Root);
    // Until the device's identity is read, what its fields would scale keeps its not-read look.
    const bool fieldsRead = Ctx.fieldsReadFor(w.Bus->CurrentSlaveId);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDecode &f = fields[i];
        QWidget *target = b.Fields[i];
        // A field scaled by the device is skipped entirely until the identity is read, so its
        // label keeps its earlier look and text.
        if (!fieldsRead && ScaledByDevice(f))
            continue;
        const std::int64_t v = fieldValue(f, w, signedValues);
        if (held &&
            (f.Form == TextForm::Radios || f.Form == TextForm::Flag || qobject_cast<QComboBox *>(target)))
            continue;
        // The form is checked first, then the widget's type: any field bound to a combo box
        // selects an item instead of setting text. A FieldText with no text leaves the label
        // unchanged.
        if (f.Form == TextForm::Radios) {
            checkRadio(f, b.Radios[i], v, w.Bus->CurrentSlaveId);
        } else if (f.Form == TextForm::Flag) {
            if (auto *l = qobject_cast<QLabel *>(target))
                SetFlagColour(l, v != 0 ? FlagColour::Set : FlagColour::Clear);
        } else if (f.Form == TextForm::Enables) {
            SetReadEnabled(target, v != 0);
        } else if (auto *combo = qobject_cast<QComboBox *>(target)) {
            chooseItem(f, combo, v);
        } else if (const std::optional<QString> text = FieldText(f, w, scale, signedValues)) {
            auto *l = qobject_cast<QLabel *>(target);
            if (l && f.Form == TextForm::Bytes)
                l->setTextFormat(Qt::PlainText); // device text is never rich text
            SetReadText(target, *text);
        }
    }
}

} // namespace hvn
