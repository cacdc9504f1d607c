#pragma once
// Radios whose handler holds the window for a while after queueing its write: the wait runs through the
// clock after the control's other click handlers.
class QWidget;

namespace hvn {

// Call after the control's writers are bound: slots run in the order they were connected.
void HoldAfterClick(QWidget *control, int ms);

} // namespace hvn
