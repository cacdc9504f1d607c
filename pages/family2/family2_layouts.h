#pragma once
// Where the controls of the second-family panels sit.
#include "panels/panel_description.h"

#include <vector>

namespace hvn {

const std::vector<PanelLayout> &Family2Layouts();

// The family used for Japanese captions.
QString JapaneseFace();
// Gives every caption, button and box below panel that holds Japanese text the Japanese face.
void UseJapaneseFace(QWidget *panel);
// Captions wider than their place wrap: in a grid the row grows, at a fixed place the caption's height
// holds its lines.
void FitCaptions(QWidget *panel);

} // namespace hvn
