#include "panels/panel_writers.h"

#include "link/command_codes.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "panels/name_index.h"
#include "panels/picture_button.h"
#include "panels/shown_from.h"
#include "panels/without_connection.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace hvn {

namespace {

bool isInteger(const QString &t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return re.match(t).hasMatch();
}

// The sign and digits of the leading decimal number: 1 positive, -1 negative, 0 zero or no number.
int leadingSign(const QString &t) {
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)(\\d*)[.,]?(\\d*)"));
    const QRegularExpressionMatch m = re.match(t);
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    if (!m.hasMatch() || !(m.captured(2) + m.captured(3)).contains(nonZero))
        return 0;
    return m.captured(1) == QLatin1String("-") ? -1 : 1;
}

int decimalsOf(int multiply) {
    int decimals = 0;
    for (; multiply >= 10; multiply /= 10)
        ++decimals;
    return decimals;
}

// A typed value for one 16-bit register, as the writer reads and scales it.
class TypedValue {
public:
    TypedValue(const ControlWriter &w, const QString &text, int divisor)
        : W(w), Text(text), Divisor(divisor > 0 ? divisor : 1) {
        Lo = w.OwnRange ? w.Min : (w.SignedRegister ? -32768 : 0);
        Hi = w.OwnRange ? w.Max : (w.SignedRegister ? 32767 : 65535);
    }

    // What a positive value that scales to 0 is refused with.
    QString smallestPositive() const { return smallestMessage(1); }

    // The register word, or none after showing why the text was refused.
    std::optional<std::uint16_t> word() const {
        std::int64_t v = 0;
        if (!read(v))
            return refuse(rangeMessage());
        if (W.Negate && W.Negate())
            v = -v;
        if (v < Lo || v > Hi)
            return refuse(rangeMessage());
        const int sign = typedSign();
        if (v == 0 && sign != 0)
            return refuse(smallestMessage(sign)); // a typing slip would write 0
        return static_cast<std::uint16_t>(static_cast<std::int32_t>(v) + W.Offset);
    }

private:
    // The sign of the value as typed, before scaling: 0 for zero (and for what lenient reading counts as 0).
    int typedSign() const {
        if (W.Parse == Parsing::Strict)
            return leadingSign(Text);
        if (W.From == ValueFrom::TypedInt)
            return (SafeStrToInt(Text) > 0) - (SafeStrToInt(Text) < 0);
        // SafeStrToFloat moves every value 0.00001 away from zero: exactly that much means 0.
        const long double v = SafeStrToFloat(Text);
        return (v > 0.00001L) - (v < -0.00001L);
    }

    bool read(std::int64_t &v) const {
        const bool isInt = W.From == ValueFrom::TypedInt;
        if (W.Parse == Parsing::Lenient && isInt) {
            v = SafeStrToInt(Text) / Divisor;
            return true;
        }
        if (W.Parse == Parsing::Lenient) {
            const long double scaled = std::trunc(SafeStrToFloat(Text) * W.Multiply);
            if (scaled < Lo || scaled > Hi)
                return false; // also keeps "1e30" from overflowing the conversion
            v = static_cast<std::int64_t>(scaled);
            return true;
        }
        if (isInt && !isInteger(Text))
            return false;
        const RegisterInput in = parse(Text);
        if (!in.Valid)
            return false;
        v = W.SignedRegister ? std::int64_t{static_cast<std::int16_t>(in.Word)} : std::int64_t{in.Word};
        return true;
    }

    // Strict parsing against the whole register; an own range is checked on the word.
    RegisterInput parse(const QString &text) const {
        const double scale = W.From == ValueFrom::TypedInt ? 1.0 / static_cast<double>(Divisor) : W.Multiply;
        return ParseRegisterInput(text, scale, W.SignedRegister);
    }

    QString typed(std::int64_t word) const {
        if (W.From == ValueFrom::TypedInt)
            return QString::number(word * Divisor);
        return DecimalText(word, decimalsOf(W.Multiply));
    }

    QString rangeMessage() const {
        if (!W.RangeMessage.isEmpty())
            return W.RangeMessage;
        if (W.OwnRange)
            return QStringLiteral("Please input ") + typed(Lo) + "~" + typed(Hi);
        return parse(QString()).Message;
    }

    QString smallestMessage(int sign) const {
        if (!W.RangeMessage.isEmpty())
            return W.RangeMessage;
        if (sign < 0 && Lo < 0)
            return QStringLiteral("Please input ") + typed(Lo) + "~" + typed(-1);
        return QStringLiteral("Please input ") + typed(std::max<std::int64_t>(1, Lo)) + "~" + typed(Hi);
    }

    static std::optional<std::uint16_t> refuse(const QString &message) {
        dialogs().message(message);
        return std::nullopt;
    }

    const ControlWriter &W;
    const QString &Text;
    std::int64_t Divisor;
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
};

// A control whose write is made from what a device reported (its checked state or cached word).
bool composedFromShown(const ControlWriter &w) {
    return w.From == ValueFrom::BitsOfCached || w.From == ValueFrom::MergedBits ||
           w.From == ValueFrom::MergedToggle;
}

std::optional<std::uint16_t> comboValue(const ControlWriter &w, int index) {
    if (index < 0)
        return std::nullopt;
    if (w.Choices.empty())
        return static_cast<std::uint16_t>(index);
    if (index >= static_cast<int>(w.Choices.size()))
        return std::nullopt;
    return static_cast<std::uint16_t>(w.Choices[static_cast<std::size_t>(index)].Value);
}

} // namespace

PanelWriters::PanelWriters(const std::vector<ControlWriter> &writers, QWidget *root, Modbus &bus,
                           PanelContext ctx, QObject *parent)
    : QObject(parent), Root(root), Bus(bus), Ctx(ctx) {
    for (const ControlWriter &w : writers)
        Writers.push_back(Bound{w, nullptr, nullptr});
    bindMissing();
}

void PanelWriters::bindMissing() {
    if (!Root)
        return;
    for (std::size_t i = 0; i < Writers.size(); ++i) {
        Bound &b = Writers[i];
        if (!b.RedLabel && !b.Description.RedLabel.isEmpty())
            b.RedLabel = FindNamed(Root, b.Description.RedLabel);
        if (b.Control)
            continue;
        b.Control = FindNamed(Root, b.Description.Control);
        if (b.Control)
            connectTrigger(static_cast<int>(i));
    }
}

void PanelWriters::connectTrigger(int index) {
    QWidget *c = Writers[static_cast<std::size_t>(index)].Control;
    switch (Writers[static_cast<std::size_t>(index)].Description.On) {
    case Trigger::Enter:
        if (auto *edit = qobject_cast<QLineEdit *>(c))
            connect(edit, &QLineEdit::returnPressed, this,
                    [this, index, edit] { post(index, edit->text()); });
        break;
    case Trigger::ComboActivated:
        if (auto *combo = qobject_cast<QComboBox *>(c)) {
            NoteItemAtUse(combo);
            connect(combo, &QComboBox::activated, this, [this, index](int item) { post(index, {}, item); });
        }
        break;
    case Trigger::Click:
        if (auto *picture = qobject_cast<PictureButton *>(c))
            connect(picture, &PictureButton::clicked, this, [this, index] { post(index); });
        else if (auto *button = qobject_cast<QAbstractButton *>(c)) {
            connect(button, &QAbstractButton::pressed, this, [button] { NoteShownAtPress(button); });
            connect(button, &QAbstractButton::clicked, this, [this, index, button] {
                if (!post(index) && composedFromShown(Writers[static_cast<std::size_t>(index)].Description))
                    ShowAsAtPress(button);
            });
        }
        break;
    case Trigger::ClickChecks:
        if (auto *button = qobject_cast<QAbstractButton *>(c)) {
            // A click emits pressed before it checks: what the radio was then tells a change from a repeat.
            connect(button, &QAbstractButton::pressed, this, [button] { NoteShownAtPress(button); });
            connect(button, &QAbstractButton::clicked, this, [this, index, button](bool checked) {
                if (checked && !CheckedAtPress(button))
                    post(index);
            });
        }
        break;
    }
}

bool PanelWriters::firstOfControl(int writerIndex) const {
    const QString &control = Writers[static_cast<std::size_t>(writerIndex)].Description.Control;
    for (int i = 0; i < writerIndex; ++i)
        if (Writers[static_cast<std::size_t>(i)].Description.Control == control)
            return false;
    return true;
}

bool PanelWriters::scaledForTarget(const ControlWriter &w) const {
    const bool typed = w.From == ValueFrom::TypedInt || w.From == ValueFrom::TypedFloat;
    if (!w.UsesDeviceFields && !(typed && IsDeviceFactor(w.DivideBy)))
        return true;
    return FieldsReadForPress(Ctx.Device, Ctx.PressTarget, Bus);
}

bool FieldsReadForPress(const DeviceState *device,
                        const std::function<std::optional<std::uint8_t>()> &pressTarget, const Modbus &bus) {
    // The device the value is for, none while a new selection waits.
    const std::optional<std::uint8_t> target =
        pressTarget ? pressTarget() : std::optional<std::uint8_t>(bus.CurrentSlaveId);
    if (target && (!device || device->FieldsReadFor(*target)))
        return true;
    dialogs().message(QLatin1String(StillReadingMessage));
    return false;
}

QString SmallestValueMessage(const ControlWriter &w, int divisor) {
    const QString nothingTyped;
    return TypedValue(w, nothingTyped, divisor).smallestPositive();
}

QString CommandCaption(const QWidget *control) {
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        return QString(button->text()).remove(QLatin1Char('&'));
    if (qobject_cast<const PictureButton *>(control))
        return control->toolTip();
    return QString();
}

bool PanelWriters::post(int writerIndex, const QString &text, int comboIndex) {
    if (writerIndex < 0 || writerIndex >= static_cast<int>(Writers.size()))
        return false;
    const Bound &b = Writers[static_cast<std::size_t>(writerIndex)];
    const ControlWriter &w = b.Description;
    // Before any guard (an access code asked): the first writer of the control says it, once per use.
    if (!ConnectionOpenFor(Bus, b.Control, !firstOfControl(writerIndex)))
        return false;
    if (w.Guard && !w.Guard())
        return false;
    if (!scaledForTarget(w))
        return false;
    const std::int32_t address = w.AddressFrom ? w.AddressFrom() : w.Address;
    // A cached-word write belongs to the device selected now; while a new selection waits, the controls
    // still show the old device's word.
    const bool bound = composedFromShown(w) || w.Command == PendingCommandCode::MergeRegisterBits;
    const std::optional<std::uint8_t> target =
        Ctx.PressTarget ? Ctx.PressTarget() : std::optional<std::uint8_t>(Bus.CurrentSlaveId);
    if (bound && !target)
        return false;
    // Until the control's panel has read the device the click is for, it shows another device's state.
    if (composedFromShown(w) && ReadFrom(b.Control) != target)
        return false;
    std::optional<std::uint16_t> value;
    CommandWords words;
    switch (w.From) {
    case ValueFrom::None:
        if (w.On == Trigger::Enter && text.size() < w.MinLength)
            return false;
        break;
    case ValueFrom::Fixed:
        value = w.Fixed;
        break;
    case ValueFrom::TypedInt:
    case ValueFrom::TypedFloat:
        value = TypedValue(w, text, FactorValue(w.DivideBy, Ctx.scale())).word();
        if (!value)
            return false;
        break;
    case ValueFrom::ComboIndex:
        value = comboValue(w, comboIndex);
        if (!value)
            return false;
        break;
    case ValueFrom::BitsOfCached: {
        const std::optional<std::uint16_t> cached =
            Ctx.Cache ? Ctx.Cache->find(w.CacheRegister, *target) : std::nullopt;
        if (!cached)
            return false;
        value = static_cast<std::uint16_t>((*cached & ~w.Mask) | (w.Fixed & w.Mask));
        // The bits the user changed: the runner composes the word again from the cache when it sends.
        words.Value2 = static_cast<std::int16_t>(w.Mask);
        break;
    }
    case ValueFrom::MergedBits:
        value = static_cast<std::uint16_t>(w.Fixed & w.Mask);
        words.Value2 = static_cast<std::int16_t>(w.Mask);
        break;
    case ValueFrom::Computed:
        value = w.Compute ? w.Compute() : std::uint16_t{0};
        break;
    case ValueFrom::MergedToggle: {
        // Flipped from the word the device last gave (or took): without one the new state is unknown.
        const auto reg = static_cast<std::uint16_t>(address);
        const std::optional<std::uint16_t> cached = Ctx.Cache ? Ctx.Cache->find(reg, *target) : std::nullopt;
        if (!cached)
            return false;
        // The cache takes the new state at once, so a second click before the next read flips it back.
        const auto toggled = static_cast<std::uint16_t>(*cached ^ w.Mask);
        Ctx.Cache->store(reg, *target, toggled);
        value = static_cast<std::uint16_t>(toggled & w.Mask);
        words.Value2 = static_cast<std::int16_t>(w.Mask);
        break;
    }
    }
    if (w.Value2)
        words.Value2 = static_cast<std::int16_t>(w.Value2());
    if (w.SetsAddress)
        words.Address = address;
    if (value)
        words.Value = static_cast<std::int16_t>(*value);
    Bus.PostCommand(w.Command, words, CommandCaption(b.Control));
    // A cached-word write stays with the device whose word it was made from.
    if (bound)
        Bus.PendingCommand.ForId = *target;
    if (b.RedLabel)
        PaintRed(b.RedLabel);
    if (!w.RedLabel2.isEmpty() && Root)
        PaintRed(Root->findChild<QWidget *>(w.RedLabel2));
    return true;
}

} // namespace hvn
