#pragma once
// Where the controls of the second family's service panels sit: raw converter counts, the gain table, the
// input calibration, the string-gain test, the energy clone and the four user polling panels.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

// The channel codes of the gain table and the ADC pages (register 800 and 33536) with their names.
const ChoiceTable &GainChannelNames();
// The items of Combo_GainIndex in their order, each with the code it writes.
const ChoiceTable &GainIndexItems();

// The pages Poll_ADC selects, in order, with the labels of the words read at 1068.
struct AdcPage {
    std::uint16_t Code;
    QStringList Labels; // word k -> label (empty: the word is not shown)
};
const std::vector<AdcPage> &AdcPages();

constexpr int PollRowsPerPanel = 10;
constexpr int PollPanelCount = 4;

// Group_Poll01..04 and their "Clean All" buttons, for panel 0..3.
QString PollPanelName(int panelIndex);
QString PollCleanButton(int panelIndex);

std::vector<PanelLayout> ServiceLayouts();

} // namespace hvn
