#pragma once
// Radios whose handler holds the window for a while after queueing its write: the wait runs through the
// clock after the control's other mouse-down handlers.
class QWidget;

namespace hvn {

// Install before the control's writers: the filter installed last runs first, so this one runs after them.
void HoldAfterPress(QWidget *control, int ms);

} // namespace hvn
