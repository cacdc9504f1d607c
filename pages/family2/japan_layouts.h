#pragma once
// Where the controls of the Japanese identity, protection, three-phase and shipment panels sit.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

const std::vector<PanelLayout> &JapanLayouts();

// The texts register 33648's two low bits show, and the items the three-phase islanding combo offers.
const ChoiceTable &IslandingMethods();

} // namespace hvn
