#include "panels/panel_writers.h"

#include "link/convert.h"
#include "link/modbus.h"
#include "panels/picture_button.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace hvn {

namespace {

bool isInteger(const QString &t) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return re.match(t).hasMatch();
}

// Typed text for a 16-bit register (refused, with a message naming the accepted range, when it is no
// number or does not fit once scaled). An integer writer divides, truncating toward zero.
RegisterInput typedValue(const ControlWriter &w, const QString &text, int divisor) {
    RegisterInput in = w.From == ValueFrom::TypedInt
                           ? ParseRegisterInput(text, 1.0 / (divisor > 0 ? divisor : 1), w.SignedRegister)
                           : ParseRegisterInput(text, w.Multiply, w.SignedRegister);
    if (w.From == ValueFrom::TypedInt && !isInteger(text))
        in.Valid = false;
    if (!w.RangeMessage.isEmpty())
        in.Message = w.RangeMessage;
    return in;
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
        if (!b.RedLabel && !b.Spec.RedLabel.isEmpty())
            b.RedLabel = Root->findChild<QWidget *>(b.Spec.RedLabel);
        if (b.Control)
            continue;
        b.Control = Root->findChild<QWidget *>(b.Spec.Control);
        if (b.Control)
            connectTrigger(static_cast<int>(i));
    }
}

void PanelWriters::connectTrigger(int index) {
    QWidget *c = Writers[static_cast<std::size_t>(index)].Control;
    switch (Writers[static_cast<std::size_t>(index)].Spec.On) {
    case Trigger::Enter:
        if (auto *edit = qobject_cast<QLineEdit *>(c))
            connect(edit, &QLineEdit::returnPressed, this,
                    [this, index, edit] { post(index, edit->text()); });
        break;
    case Trigger::ComboActivated:
        if (auto *combo = qobject_cast<QComboBox *>(c))
            connect(combo, &QComboBox::activated, this, [this, index](int item) { post(index, {}, item); });
        break;
    case Trigger::Press:
        c->installEventFilter(this);
        break;
    case Trigger::Click:
        if (auto *picture = qobject_cast<PictureButton *>(c))
            connect(picture, &PictureButton::clicked, this, [this, index] { post(index); });
        else if (auto *button = qobject_cast<QAbstractButton *>(c))
            connect(button, &QAbstractButton::clicked, this, [this, index] { post(index); });
        break;
    }
}

bool PanelWriters::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    for (std::size_t i = 0; i < Writers.size(); ++i)
        if (Writers[i].Spec.On == Trigger::Press && Writers[i].Control == watched)
            post(static_cast<int>(i));
    return false;
}

bool PanelWriters::post(int writerIndex, const QString &text, int comboIndex) {
    if (writerIndex < 0 || writerIndex >= static_cast<int>(Writers.size()))
        return false;
    const Bound &b = Writers[static_cast<std::size_t>(writerIndex)];
    const ControlWriter &w = b.Spec;
    if (w.Guard && !w.Guard())
        return false;
    std::optional<std::uint16_t> value;
    switch (w.From) {
    case ValueFrom::None:
        if (w.On == Trigger::Enter && text.size() < w.MinLength)
            return false;
        break;
    case ValueFrom::Fixed:
        value = w.Fixed;
        break;
    case ValueFrom::TypedInt:
    case ValueFrom::TypedFloat: {
        const RegisterInput in = typedValue(w, text, FactorValue(w.DivideBy, Ctx.scale()));
        if (!in.Valid) {
            dialogs().message(in.Message);
            return false;
        }
        value = in.Word;
        break;
    }
    case ValueFrom::ComboIndex:
        if (comboIndex < 0)
            return false;
        if (w.ComboValues.empty())
            value = static_cast<std::uint16_t>(comboIndex);
        else if (comboIndex < static_cast<int>(w.ComboValues.size()))
            value = static_cast<std::uint16_t>(w.ComboValues[static_cast<std::size_t>(comboIndex)]);
        else
            return false;
        break;
    case ValueFrom::BitsOfCached: {
        const std::optional<std::uint16_t> cached =
            Ctx.Cache ? Ctx.Cache->find(w.CacheRegister, Bus.CurrentSlaveId) : std::nullopt;
        if (!cached)
            return false;
        value = static_cast<std::uint16_t>((*cached & ~w.Mask) | (w.Fixed & w.Mask));
        break;
    }
    }
    if (w.SetsAddress)
        Bus.PendingCommand.Address = w.Address;
    if (value)
        Bus.PendingCommand.Value = static_cast<std::int16_t>(*value);
    Bus.PendingCommand.Command = w.Command;
    if (b.RedLabel)
        PaintRed(b.RedLabel);
    return true;
}

} // namespace hvn
