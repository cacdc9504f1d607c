#pragma once
// Where the controls of the first-family configuration panels sit, with the names, captions, start texts
// and hints the window gives them, and the row tables the panels' readers and writers share.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

// One protection row: register, value label, edit, caption (its label name for the caption variants),
// hint and scale (10 for a level of 0.1 V, 100 for 0.01 Hz or 0.01 s).
struct ProtectionRow {
    int Register;
    const char *Name; // "UHighOFF": Label_ + Name, Edit_ + Name
    const char *Caption;
    const char *CaptionLabel; // objectName of the caption (empty: none)
    const char *Hint;
    int Scale;
    const char *Unit; // " V", " Hz", " Sec"
};

// The eighteen voltage rows (33552..33563, then 48176..48181) and the twelve frequency rows.
const std::vector<ProtectionRow> &VoltageRows();
const std::vector<ProtectionRow> &FrequencyRows();

// The eight derating kinds in bit order.
struct DeratingKind {
    const char *Name;   // status label caption
    const char *Family; // label family: Label_Records<Family>Start01
    const char *Panel;
    const char *Tag;
    int FirstRegister;
};
const std::vector<DeratingKind> &DeratingKinds();

// The error-code counters in register order.
const std::vector<const char *> &ErrorCodeLabels();

constexpr int SwitchPictures = 64;
constexpr int StringNumLines = 12;

std::vector<PanelLayout> ConfigPageLayouts();

} // namespace hvn
