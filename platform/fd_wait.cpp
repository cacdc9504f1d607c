/*
 * Waits on a descriptor with poll; pollOnce maps poll's result to 0 ready, 1 time-out or -1
 * failure.
 */
#include "platform/fd_wait.h"

#include "platform/clock.h"

#include <cerrno>
#include <poll.h>

namespace hvn {

namespace {

int pollOnce(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    // An interrupted poll counts as a time-out, POLLNVAL as failure, and any other event, errors
    // included, as ready.
    if (r < 0)
        return errno == EINTR ? 1 : -1;
    if (r == 0)
        return 1;
    return (p.revents & POLLNVAL) ? -1 : 0;
}

} // namespace

int waitForDescriptor(int fd, short events, int ms) {
    Clock &clock = appClock();
    const bool realTime = dynamic_cast<SystemClock *>(&clock) != nullptr;
    const int r = pollOnce(fd, events, realTime ? ms : 0);
    if (r != 1 || realTime)
        return r;
    clock.sleepMs(ms);
    return pollOnce(fd, events, 0);
}

} // namespace hvn
