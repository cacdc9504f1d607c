/*
 * Maps grid-code numbers to names and event codes to names: English by the low byte, or Japanese
 * by the whole 16-bit code through a range table over the Japanese lists. The name lists are
 * function-local statics, built once on first call or by InitTextTables and only read afterwards.
 */
#include "link/text_tables.h"

#include <cstddef>

namespace hvn {

namespace {

struct NamedCode {
    int code;
    const char *name;
};

const NamedCode FirstListNames[] = {
    {0, "Default"},
    {1, "Custom"},
    {2, "Netherlands"},
    {3, "Belgium"},
    {4, "France LV"},
    {5, "Spain"},
    {7, "Greece"},
    {8, "Austria"},
    {11, "England"},
    {14, "AU/NZ"},
    {16, "Taiwan"},
    {20, "Slovakia"},
    {21, "Czech"},
    {22, "Portugal"},
    {24, "China"},
    {26, "Italy LV"},
    {27, "Italy MV"},
    {28, "Germany LV"},
    {29, "Germany MV"},
    {30, "Hungary"},
    {31, "Thailand MEA"},
    {32, "Thailand MEA2013"},
    {33, "Thailand PEA"},
    {34, "France LV VFR2013"},
    {35, "France LV VFR2014"},
    {36, "AU/NZ PL"},
    {37, "India"},
    {38, "AU/NZ LV"},
    {39, "AU/NZ MV"},
    {40, "JAPAN 50Hz"},
    {41, "JAPAN 60Hz"},
    {42, "Namibia"},
};

const NamedCode SecondListNames[] = {
    {1, "Custom"},
    {28, "Germany LV"},
};

// Only 32 slots are given; std::array sets the rest to 0, which is the unused tail.
const std::array<int, BuiltInCountryCount> FirstListCodes = {0,  1,  2,  3,  4,  5,  7,  8,  11, 14, 16,
                                                             20, 21, 22, 24, 26, 27, 28, 29, 30, 31, 32,
                                                             33, 34, 35, 36, 37, 38, 39, 40, 41, 42};

const std::array<int, BuiltInCountryCount> SecondListCodes = {1, 28};

template <std::size_t N> QStringList BuildNames(const NamedCode (&named)[N]) {
    QStringList names;
    names.reserve(BuiltInCountryCount);
    // All 100 slots exist before any naming, so each entry code must lie in 0 to 99; unlisted
    // codes such as 6 stay empty.
    for (int code = 0; code < BuiltInCountryCount; ++code)
        names.append(QString());
    for (const NamedCode &entry : named)
        names[entry.code] = QString::fromUtf8(entry.name);
    return names;
}

bool IsSecondList(int list) {
    // Only 2 selects the second list; any other value, 0 included, gives the first.
    return list == 2;
}

struct JapanRange {
    int first;
    int last;
    // The list is fetched when a lookup is made, so the Japanese lists are built on first need,
    // not when this array is initialized.
    const QStringList &(*list)();
};

// First match decides; high byte 0x00 is grid-connected, 0xFF stand-alone operation.
const JapanRange JapanRanges[] = {
    {0x0081, 0x00A3, []() -> const QStringList & { return EventNameTableJp().G_E; }},
    {0x0001, 0x0071, []() -> const QStringList & { return EventNameTableJp().G_F; }},
    {0x00D1, 0x00EE, []() -> const QStringList & { return WarningNameTableJp().G_W; }},
    {0xFF81, 0xFFA3, []() -> const QStringList & { return EventNameTableJp().S_E; }},
    {0xFF01, 0xFF71, []() -> const QStringList & { return EventNameTableJp().S_F; }},
    {0xFFD1, 0xFFEE, []() -> const QStringList & { return WarningNameTableJp().S_W; }},
};

} // namespace

const QStringList &CountryNameList(int list) {
    static const QStringList first = BuildNames(FirstListNames);
    static const QStringList second = BuildNames(SecondListNames);
    return IsSecondList(list) ? second : first;
}

const std::array<int, BuiltInCountryCount> &CountryCodeList(int list) {
    return IsSecondList(list) ? SecondListCodes : FirstListCodes;
}

QString BuiltInCountryName(int list, int code) {
    if (code < 0 || code >= BuiltInCountryCount)
        return QString();
    return CountryNameList(list).at(code);
}

QString EventName(std::uint8_t high, std::uint8_t low) {
    QString text;
    if (high == 255)
        text = QStringLiteral("S");
    return text + EventNameTable().at(low);
}

QString JapanEventName(std::uint16_t code) {
    // The offset from range.first is the list index: 0xFF83 lies in 0xFF81 to 0xFFA3, which gives
    // index 2, key 3, and so "S_E03- ". Each range spans exactly its list's 35, 113 or 30 entries.
    for (const JapanRange &range : JapanRanges) {
        if (code >= range.first && code <= range.last)
            return range.list().at(code - range.first);
    }
    // Codes that fall between the ranges reach this line, such as 0x0000 or 0x00B0.
    return QStringLiteral("0");
}

void InitTextTables() {
    EventNameTable();
    EventNameTableJp();
    WarningNameTableJp();
    // Builds both name lists, as every call passes both static declarations.
    CountryNameList(1);
}

} // namespace hvn
