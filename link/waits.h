#pragma once

namespace hvn {

// One wait step of at least 10 ms, without handling window events. Returns 1.
int WaitTenMs();
// ms/10 wait steps, the window's pending events handled after each; under 10 ms nothing is waited. Returns 0.
int WaitPumping(int ms);

} // namespace hvn
