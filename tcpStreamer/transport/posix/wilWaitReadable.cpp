// The blocking wait for input. It never takes the readiness lock, so a host
// thread waiting for a greeting cannot stall the worker's reads.
#include <poll.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock.h"
#include "platform/event.h"
#include "transport/posix/socketLayer.h"
#include "transport/wil.h"

namespace kovra {

namespace {

constexpr int cancelSliceMs = 100;
constexpr int waitReadable = 1;
constexpr int waitTimedOut = 0;
constexpr int waitCancelled = 2;

}  // namespace

int wilWaitReadable(int socket, int timeoutMs, const platform::Event* cancel) {
    if (!posix::usableHandle(socket)) return posix::failWithoutSystemError();
    // A limit already used up still looks once.
    const std::int64_t deadline = platform::monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    const int cancelDescriptor = cancel != nullptr ? cancel->pollDescriptor() : -1;
    pollfd descriptors[2] = {{socket, POLLIN, 0}, {cancelDescriptor, POLLIN, 0}};
    int count = cancelDescriptor >= 0 ? 2 : 1;
    // An event's descriptor is readable exactly while it is set, so the poll
    // itself tells (no system call of its own); one without is asked.
    const auto isCancelled = [&] {
        if (count == 2) return (descriptors[1].revents & POLLIN) != 0;
        return cancel != nullptr && cancel->isSet();
    };
    if (count == 1 && isCancelled()) return waitCancelled;
    for (;;) {
        std::int64_t until = deadline;
        // An event without a descriptor is looked at every 100 ms instead.
        if (cancel != nullptr && count == 1) {
            const std::int64_t slice = platform::monotonicMs() + cancelSliceMs;
            if (slice < until) until = slice;
        }
        const int ready = posix::pollUntil(descriptors, count, until);
        if (ready < 0) return posix::failEofFromErrno(-ready);
        if (isCancelled()) return waitCancelled;
        if (count == 2 && (descriptors[1].revents & POLLNVAL) != 0) count = 1;
        const short events = descriptors[0].revents;
        if ((events & POLLNVAL) != 0) return posix::failEofFromErrno(EBADF);
        // End of stream and errors are "readable" too: the next receive reports them.
        if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) return waitReadable;
        if (platform::monotonicMs() >= deadline) return waitTimedOut;
    }
}

}  // namespace kovra
