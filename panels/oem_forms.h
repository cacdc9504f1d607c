#pragma once
// Value forms of the OEM monitor and meter panels: counters shown as hours and minutes, start dates whose
// register pair comes high word first, processor versions with two-digit parts, and 32-bit sign-magnitude
// powers.
#include <QString>
#include <cstdint>

namespace hvn {

// seconds as whole hours, hourUnit, whole minutes, minuteUnit ("1234 Hour 25 Min.", "2時間30分").
QString HoursMinutesText(std::int64_t seconds, const QString &hourUnit, const QString &minuteUnit);
// The date YYYY/MM/DD of seconds since 1970 held high word first; empty for 0 and for all ones.
QString DateHighFirstText(std::uint16_t high, std::uint16_t low);
// "V", the high byte's tens and units, ".", the low byte's tens and units: 0x0105 -> V01.05.
QString ProcessorVersionText(std::uint16_t word);
// Bit 31 the sign, bits 0..30 the magnitude.
std::int64_t SignMagnitude(std::uint32_t value);

} // namespace hvn
