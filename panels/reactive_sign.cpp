/*
 * Turns signed reactive words into text with an Ind or Cap prefix chosen by the device's
 * ReactiveSign option, and gives typed writes the matching sign. The text functions sit inside
 * FieldDecode formatters that read the option through the DeviceState pointer at every format,
 * counting a null device as option 0. SignedBySelector makes a writer's register signed and sets a
 * Negate callback that finds the IndCapSelector by name below root each time it runs and combines
 * its top index with the option. IndCapSelector keeps its top index in step with its vertical
 * scroll bar.
 */
#include "panels/reactive_sign.h"

#include "link/convert.h"

#include <QPointer>
#include <QScrollBar>

namespace hvn {

ReactivePrefixes ReactivePrefixesOf(std::int32_t reactiveSign) {
    if (reactiveSign == 0)
        return {QStringLiteral("Ind "), QStringLiteral("Cap ")};
    return {QStringLiteral("Cap "), QStringLiteral("Ind ")};
}

namespace {

QString setPointNumber(int magnitude, int full) {
    // Any full other than 1000 goes through FormatCenti.
    return full == 1000 ? FormatMilli(static_cast<float>(magnitude))
                        : FormatCenti(static_cast<float>(magnitude));
}

} // namespace

QString CosPhiSetPointText(std::int16_t v, int full, std::int32_t reactiveSign) {
    // Example: with full 100, both 100 and -100 show a bare 1, with no prefix, whatever the
    // option.
    if (v == full || v == -full)
        return QStringLiteral("1");
    const ReactivePrefixes p = ReactivePrefixesOf(reactiveSign);
    if (v > 0)
        return p.Positive + setPointNumber(v, full);
    // 0 also lands here and takes the negative prefix.
    return p.Negative + setPointNumber(-static_cast<int>(v), full);
}

QString ReactivePercentText(std::int16_t v, std::int32_t reactiveSign) {
    const ReactivePrefixes p = ReactivePrefixesOf(reactiveSign);
    if (v > 0)
        return p.Positive + QString::number(v) + QLatin1Char('%');
    // 0 lands here too: under option 0 it shows as "Cap 0%".
    return p.Negative + QString::number(-static_cast<int>(v)) + QLatin1Char('%');
}

QString CurvePointText(std::int16_t v, std::int32_t reactiveSign) {
    if (v == 0)
        return QStringLiteral("Cap 0");
    const ReactivePrefixes p = ReactivePrefixesOf(reactiveSign);
    // The magnitude is taken as a signed word again: -32768 has none in 16 bits and keeps its sign.
    const auto magnitude = static_cast<std::uint16_t>(v > 0 ? v : -static_cast<int>(v));
    // The prefix already ends in a space, so this one leaves two spaces before the number.
    return (v > 0 ? p.Positive : p.Negative) + QLatin1Char(' ') + FormatScaledInt(magnitude, 10, 1) +
           QLatin1Char('%');
}

// Example: option 0 with Cap on top (1) gives true, and option 5 with Ind on top (0) gives true as
// well.
bool NegatesTyped(int selectorTop, std::int32_t reactiveSign) {
    // Any option value other than 0 reads as 1 here as it does for the prefixes.
    return (selectorTop == 1 && reactiveSign == 0) || (selectorTop == 0 && reactiveSign != 0);
}

namespace {

std::int32_t signOf(const DeviceState *device) {
    return device ? device->MonitorOptions.ReactiveSign : 0;
}

FieldDecode signedWordField(const QString &label, int word) {
    FieldDecode f;
    f.Label = label;
    f.Word = word;
    f.Raw = RawKind::S16;
    return f;
}

} // namespace

FieldDecode CosPhiSetPointField(const QString &label, int word, int full, const DeviceState *device,
                                std::function<bool()> onlyWhile) {
    FieldDecode f = signedWordField(label, word);
    // device is captured as a raw pointer and read at each call, so a changed option shows from
    // the next format on.
    f.Format = [full, device, onlyWhile](std::int64_t v) -> std::optional<QString> {
        if (onlyWhile && !onlyWhile())
            return std::nullopt;
        return CosPhiSetPointText(static_cast<std::int16_t>(v), full, signOf(device));
    };
    return f;
}

FieldDecode ReactivePercentField(const QString &label, int word, const DeviceState *device) {
    FieldDecode f = signedWordField(label, word);
    f.Format = [device](std::int64_t v) -> std::optional<QString> {
        return ReactivePercentText(static_cast<std::int16_t>(v), signOf(device));
    };
    return f;
}

FieldDecode CurvePointField(const QString &label, int word, const DeviceState *device) {
    FieldDecode f = signedWordField(label, word);
    f.Format = [device](std::int64_t v) -> std::optional<QString> {
        return CurvePointText(static_cast<std::int16_t>(v), signOf(device));
    };
    return f;
}

ControlWriter SignedBySelector(ControlWriter w, QWidget *root, const QString &selector,
                               const DeviceState *device) {
    w.SignedRegister = true;
    // The QPointer makes the callback see a deleted root as null instead of a dangling pointer.
    QPointer<QWidget> r(root);
    w.Negate = [r, selector, device] {
        const auto *list = r ? r->findChild<const IndCapSelector *>(selector) : nullptr;
        // With no selector found, the top index counts as 0 (Ind).
        return NegatesTyped(list ? list->topIndex() : 0, signOf(device));
    };
    return w;
}

IndCapSelector::IndCapSelector(QWidget *parent) : QListWidget(parent) {
    addItems({QStringLiteral("Ind"), QStringLiteral("Cap")});
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // One row high, so the top item shows whole and the other not at all; wide enough for either.
    const int frame = 2 * frameWidth();
    setFixedSize(sizeHintForColumn(0) + verticalScrollBar()->sizeHint().width() + frame,
                 sizeHintForRow(0) + frame);
    // The code takes the scroll bar's value as the index of the top row; values outside the item
    // range leave Top unchanged.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= 0 && value < count())
            Top = value;
    });
}

void IndCapSelector::setTopIndex(int index) {
    if (index < 0 || index >= count())
        return;
    // Top is set before scrolling, so it holds even when the scroll bar value does not change and
    // no signal fires.
    Top = index;
    scrollToItem(item(index), QAbstractItemView::PositionAtTop);
}

} // namespace hvn
