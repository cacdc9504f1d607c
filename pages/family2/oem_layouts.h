#pragma once
// Where the controls of the OEM monitor, relay, factory, meter-phase and MPPT panels sit.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

const std::vector<PanelLayout> &OemLayouts();

// The four suppression histories: panel, title label, status tag, base register, label name stems.
struct HistoryPanel {
    const char *Panel;
    const char *Title;
    const char *Caption;
    const char *Tag;
    int Base;
    const char *Start;    // start-time labels: this + 00..15
    const char *Duration; // duration labels: this + 00..15
};
const std::vector<HistoryPanel> &HistoryPanels();

// The names of record k's labels (k = 0..15).
QString HistoryStartLabel(const HistoryPanel &h, int k);
QString HistoryDurationLabel(const HistoryPanel &h, int k);

} // namespace hvn
