#pragma once
// Where the controls of the storage and legacy-line panels sit, with their names, captions and start
// texts, and the tables their readers and writers share.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

// One battery time window: its start register and the names of its labels, buttons and lists.
struct TimeWindow {
    int StartRegister;
    const char *Box;    // the group box it sits in
    const char *Label;  // Label_BT_Charge_T1: + "Start" / "Stop"
    const char *Button; // Btn_BTChargeT1: + "Set" / "Clear"
    const char *List;   // List_BTC_T1: + "StartHour", "StartMin", "StopHour", "StopMin"
    int Row;            // first of its two rows in the box
};
const std::vector<TimeWindow> &TimeWindows();

// The operation modes the device reports, and the ones the combo box sets (written as item + 1).
const ChoiceTable &BatteryModesRead();
const ChoiceTable &BatteryModesWritten();

// The meter IDs offered; the text at start.
const QStringList &MeterIds();

std::vector<PanelLayout> Family3Layouts();

} // namespace hvn
