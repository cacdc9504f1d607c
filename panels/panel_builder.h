#pragma once
// Places a panel's controls (PanelLayout) into its group panel: a grid below the title strip (or at a pixel
// rectangle), each control named as the window names it, value labels blue and plain text, flag labels
// silver, combo boxes filled from their choice table, captions tagged for the language table.
#include "panels/panel_description.h"

class QWidget;

namespace hvn {

// Builds the controls into panel (which keeps ownership). Returns false when a cell names a box that was
// not declared before it.
bool BuildPanelControls(const PanelLayout &layout, QWidget *panel);

} // namespace hvn
