/*
 * Small formatters for OEM panel values: each turns raw register words into text or a signed
 * number, with no shared state.
 */
#include "panels/oem_forms.h"

#include "link/convert.h"

namespace hvn {

QString HoursMinutesText(std::int64_t seconds, const QString &hourUnit, const QString &minuteUnit) {
    // Whole minutes come first and leftover seconds are dropped: 5430 s gives 90 min, shown as 1,
    // hourUnit, 30, minuteUnit.
    const std::int64_t minutes = seconds / 60;
    return QString::number(minutes / 60) + hourUnit + QString::number(minutes % 60) + minuteUnit;
}

QString DateHighFirstText(std::uint16_t high, std::uint16_t low) {
    // The shared formatter takes the low word first.
    return FormatRegisterTime(static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low & 0xFF),
                              static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high & 0xFF),
                              1);
}

QString ProcessorVersionText(std::uint16_t word) {
    const int high = word >> 8;
    const int low = word & 0xFF;
    // Each byte is printed as tens then units: 0x0C0F (12, 15) gives V12.15.
    return "V" + QString::number(high / 10) + QString::number(high % 10) + "." + QString::number(low / 10) +
           QString::number(low % 10);
}

std::int64_t SignMagnitude(std::uint32_t value) {
    const std::int64_t magnitude = value & 0x7FFFFFFFu;
    // 0x80000005 gives -5, and 0x80000000 gives 0.
    return (value & 0x80000000u) != 0 ? -magnitude : magnitude;
}

} // namespace hvn
