#pragma once
// Which device a control's shown state was read from: a click whose write is made from that state is
// for that device only.
#include <QList>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace hvn {

inline constexpr const char *ReadFromProperty = "hvnReadFrom";

inline void MarkReadFrom(QWidget *control, std::uint8_t slaveId) {
    if (control)
        control->setProperty(ReadFromProperty, static_cast<int>(slaveId));
}

// A control whose state no usable read gave.
inline void UnmarkReadFrom(QWidget *control) {
    if (control)
        control->setProperty(ReadFromProperty, QVariant());
}

// A state read on an earlier connection may be another inverter's at the same ID: forgets every mark.
inline void ForgetReadFrom(QWidget *root) {
    if (!root)
        return;
    UnmarkReadFrom(root);
    const QList<QWidget *> controls = root->findChildren<QWidget *>();
    for (QWidget *w : controls)
        if (w->property(ReadFromProperty).isValid())
            UnmarkReadFrom(w);
}

// None before any read filled the control.
inline std::optional<std::uint8_t> ReadFrom(const QWidget *control) {
    const QVariant id = control ? control->property(ReadFromProperty) : QVariant();
    if (!id.isValid())
        return std::nullopt;
    return static_cast<std::uint8_t>(id.toInt());
}

} // namespace hvn
