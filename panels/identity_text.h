#pragma once
// Identity text forms of the storage pages: serial numbers and barcodes made of the printable bytes of a
// register block, and the degree suffix of temperatures.
#include "panels/panel_description.h"

#include <QString>

namespace hvn {

// " " then the degree sign then "C".
QString DegreeSuffix();

// Only bytes 0x30..0x5A of a serial number count (digits, capitals and the seven signs between them).
constexpr std::uint8_t SerialByteLo = 0x30;
constexpr std::uint8_t SerialByteHi = 0x5A;

// The filtered serial text of data bytes first.. first+count-1: every byte outside 0x30..0x5A (blank, NUL,
// small letters) is dropped, NULs included, so the text may be empty.
FieldDecode serialField(const QString &label, int first, int count);

} // namespace hvn
