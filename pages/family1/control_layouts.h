#pragma once
// Where the controls of the first-family control panels sit, with the names, captions and start texts the
// window gives them, and the row tables the panels' readers and writers share.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

// How a row's word is shown and typed.
enum class RowKind : std::uint8_t {
    Percent,   // signed "%hd %", typed as an integer
    PercentU,  // unsigned "%i %", typed as an integer
    Volt,      // 0.1 V
    Centi,     // 0.01 (seconds or hertz)
    Deci,      // 0.1, no unit
    Hundredth, // 0.01, no unit
    Count,     // unsigned "%i", typed as an integer
};

// One row of a register block: register, name (Label_ + Name, Edit_ + Name), caption, form, unit.
struct ControlRow {
    int Register;
    const char *Name;
    const char *Caption;
    RowKind Kind;
    const char *Unit;
};

// Q by night: 48798 is the mode combo; these are the 17 rows after it, in register order.
const std::vector<ControlRow> &QbyNightRows();
// P(f): the block from 48640 (the modes and the unused 48645 are not rows here).
const std::vector<ControlRow> &PfOverRows();
const std::vector<ControlRow> &PfUnderRows();
// P(U): the block from 48544 after the mode word.
const std::vector<ControlRow> &PuRows();
// FRT: the block from 853 after the mode word; HVRT: from 48905 after the mode word.
const std::vector<ControlRow> &FrtRows();
const std::vector<ControlRow> &HvrtRows();
// Voltage suppression: 48790..48793.
const std::vector<ControlRow> &SuppressionRows();
// cos phi(U): 48819..48824 (the two limits are signed set points).
const std::vector<ControlRow> &CosphiOfURows();

// The note of the dry-contact test panel, line by line.
const QStringList &DryContactTestNote();

// The two Q(P) curves share their controls' names but for the suffix ("" or "_247").
PanelLayout QofPLayout(const QString &suffix);

std::vector<PanelLayout> ControlPageLayouts();

} // namespace hvn
