#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace hvn {

// Built-in texts for device event codes and grid codes. Constant once built; nothing writes them.

// English event names, indexed 0 to 256 by the low byte of an event code; entry 0 is empty.
const QStringList &EventNameTable();

// Japanese error and fault names; entry n - 1 of a list holds key n.
struct JapanEventLists {
    QStringList G_E; // 35 errors, grid-connected
    QStringList S_E; // 35 errors, stand-alone
    QStringList G_F; // 113 faults, grid-connected
    QStringList S_F; // 113 faults, stand-alone
};
const JapanEventLists &EventNameTableJp();

// Japanese warning names; entry n - 1 of a list holds key n.
struct JapanWarningLists {
    QStringList G_W; // 30 warnings, grid-connected
    QStringList S_W; // 30 warnings, stand-alone
};
const JapanWarningLists &WarningNameTableJp();

constexpr int BuiltInCountryCount = 100;

// Grid-code names of built-in list 1 or 2, indexed by grid-code number 0 to 99; empty for an unnamed code.
// Any list number other than 2 gives list 1.
const QStringList &CountryNameList(int list);
// The grid-code numbers offered from the same list, in offering order; the unused rest is 0.
const std::array<int, BuiltInCountryCount> &CountryCodeList(int list);
// The name of a grid-code number in a built-in list; empty outside 0 to 99.
QString BuiltInCountryName(int list, int code);

// "S" for a stand-alone event (high byte 255), then the English name at the low byte.
QString EventName(std::uint8_t high, std::uint8_t low);
// The Japanese name of a whole 16-bit event code, or "0" for a code that no list covers.
QString JapanEventName(std::uint16_t code);

// Builds every table at start-up, before any window exists; the accessors build on first use as well.
void InitTextTables();

} // namespace hvn
