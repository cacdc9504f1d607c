#pragma once
// Which device a control's shown state was read from: a click whose write is made from that state is
// for that device only.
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

// None before any read filled the control.
inline std::optional<std::uint8_t> ReadFrom(const QWidget *control) {
    const QVariant id = control ? control->property(ReadFromProperty) : QVariant();
    if (!id.isValid())
        return std::nullopt;
    return static_cast<std::uint8_t>(id.toInt());
}

} // namespace hvn
