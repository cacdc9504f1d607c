#pragma once
// Where the controls of the Main page's panels sit, with the names, captions and start states the
// window gives them.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

constexpr unsigned Maroon = 0x800000;

std::vector<PanelLayout> MainPageLayouts();

} // namespace hvn
