#pragma once
// A wait on a descriptor through the application clock.

namespace hvn {

// Waits until the descriptor shows one of the poll events or ms pass: 0 ready, 1 on time-out, -1 when the
// wait fails. On the system clock this is a blocking poll; on a test's virtual clock the descriptor is
// looked at, the clock's own sleep stands for the wait, and the descriptor is looked at again.
int waitForDescriptor(int fd, short events, int ms);

} // namespace hvn
