// A poll that keeps to its deadline on the monotonic clock: a signal restarts it
// with the time that is left, and it never returns 0 before the deadline.
#include <poll.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"
#include "transport/posix/socketLayer.h"

namespace kovra::posix {

int pollUntil(pollfd* descriptors, int count, std::int64_t deadlineMs) {
    for (;;) {
        int timeout = -1;
        if (deadlineMs == 0) {
            // "Look once", the zero-time readiness check of every receive:
            // a monotonic time is never 0, so no clock is read for it.
            timeout = 0;
        } else if (deadlineMs >= 0) {
            const std::int64_t remaining = deadlineMs - platform::monotonicMs();
            timeout = remaining <= 0 ? 0 : remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
        }
        const int ready = ::poll(descriptors, static_cast<nfds_t>(count), timeout);
        if (ready < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            return -error;
        }
        // poll rounds its time-out to the system's tick; go on until the
        // deadline has really passed.
        if (ready == 0 && timeout != 0) continue;
        return ready;
    }
}

}  // namespace kovra::posix
