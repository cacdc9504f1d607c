#pragma once
// The Ind/Cap sign convention of the control page: how a signed reactive quantity is shown with "Ind " or
// "Cap " under the ReactiveSign option (read at each call), how a typed value takes its sign from the
// selector beside its edit, and the selector itself.
#include "panels/device_state.h"
#include "panels/panel_description.h"

#include <QListWidget>
#include <QString>

namespace hvn {

struct ReactivePrefixes {
    QString Positive;
    QString Negative;
};

// ReactiveSign 0: a positive word is inductive; any other value: a positive word is capacitive.
ReactivePrefixes ReactivePrefixesOf(std::int32_t reactiveSign);

// A cos phi set point of resolution 1/full (100 or 1000): +-full shows the bare "1".
QString CosPhiSetPointText(std::int16_t v, int full, std::int32_t reactiveSign);
// A reactive power in percent ("Ind 30%").
QString ReactivePercentText(std::int16_t v, std::int32_t reactiveSign);
// A curve point in 0.1 % ("Ind  95.0%"); 0 is "Cap 0" whatever the option.
QString CurvePointText(std::int16_t v, std::int32_t reactiveSign);

// Whether a typed value is negated: "Cap" (top index 1) under 0, "Ind" (0) under any other option value.
bool NegatesTyped(int selectorTop, std::int32_t reactiveSign);

// Fields of one word that show a signed reactive quantity under the device state's option at each read.
// onlyWhile, when given, lets the field show nothing (the label keeps its text) while it does not hold.
FieldDecode CosPhiSetPointField(const QString &label, int word, int full, const DeviceState *device,
                                std::function<bool()> onlyWhile = nullptr);
FieldDecode ReactivePercentField(const QString &label, int word, const DeviceState *device);
FieldDecode CurvePointField(const QString &label, int word, const DeviceState *device);

// A writer of a signed reactive set point: the register is signed and the value takes the sign the
// selector (found below root by name when Enter is pressed) and the option give.
ControlWriter SignedBySelector(ControlWriter w, QWidget *root, const QString &selector,
                               const DeviceState *device);

// The one-row list beside an edit: the user scrolls it, and the item at its top is the choice.
class IndCapSelector : public QListWidget {
    Q_OBJECT
public:
    explicit IndCapSelector(QWidget *parent = nullptr);

    int topIndex() const { return Top; }
    void setTopIndex(int index);

private:
    int Top = 0;
};

} // namespace hvn
