#pragma once
#include <QtGlobal>

namespace hvn {

// One wait step of at least 10 ms, without handling window events. Returns 1.
int WaitTenMs();
// ms/10 wait steps, the window's pending events handled after each; under 10 ms nothing is waited. Returns 0.
int WaitPumping(int ms);
// Waits until the clock reads deadlineMs, handling window events at least every 10 ms. A pace kept with
// deadlines does not drift as counted steps do. Returns 0.
int WaitUntil(qint64 deadlineMs);

} // namespace hvn
