#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace kovra::platform {
namespace {

int descriptorOf(std::intptr_t native) { return static_cast<int>(native); }

// A deadline on the monotonic clock. The remainder is rounded up to whole
// milliseconds, so a wait that a signal interrupted never ends before its time.
class Deadline {
public:
    explicit Deadline(int timeoutMs)
        : unlimited_(timeoutMs < 0),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
    // poll's time-out for what is left: -1 without limit, 0 once passed.
    int remainingMs() const {
        if (unlimited_) {
            return -1;
        }
        const auto left = end_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return 0;
        }
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    bool passed() const { return !unlimited_ && remainingMs() == 0; }

private:
    bool unlimited_;
    std::chrono::steady_clock::time_point end_;
};

// Polls fds for readability until one is readable or the deadline has passed
// (a signal does not end the wait early). Returns poll's count: 0 on time-out,
// -1 when poll fails.
int pollReadable(pollfd* fds, nfds_t count, const Deadline& deadline) {
    for (;;) {
        const int ready = ::poll(fds, count, deadline.remainingMs());
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
    }
}

}  // namespace

Event::Event() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    native_ = fd;
}

Event::~Event() {
    if (native_ >= 0) {
        ::close(descriptorOf(native_));
    }
}

bool Event::valid() const { return native_ >= 0; }

void Event::set() {
    if (native_ < 0) {
        return;
    }
    const std::uint64_t one = 1;
    // Once set, a further set changes nothing visible; a full counter (EAGAIN)
    // is as set as it gets.
    while (::write(descriptorOf(native_), &one, sizeof one) < 0 && errno == EINTR) {}
}

void Event::reset() {
    if (native_ < 0) {
        return;
    }
    std::uint64_t count = 0;
    // One read takes the whole counter; EAGAIN means it was not set.
    while (::read(descriptorOf(native_), &count, sizeof count) < 0 && errno == EINTR) {}
}

bool Event::isSet() const { return wait(0); }

bool Event::wait(int timeoutMs) const {
    if (native_ < 0) {
        return false;
    }
    pollfd fd{descriptorOf(native_), POLLIN, 0};
    return pollReadable(&fd, 1, Deadline(timeoutMs)) > 0 && (fd.revents & POLLIN) != 0;
}

int Event::pollDescriptor() const { return native_ < 0 ? -1 : descriptorOf(native_); }

void* Event::hostHandle() { return this; }

int waitForAnyEvent(const Event* const* events, int count, int timeoutMs) {
    constexpr int maxEvents = 64;
    if (events == nullptr || count < 1 || count > maxEvents) {
        return -2;
    }
    pollfd fds[maxEvents];
    for (int i = 0; i < count; ++i) {
        // A negative descriptor is skipped by poll: null entries are never set.
        fds[i] = pollfd{events[i] != nullptr ? events[i]->pollDescriptor() : -1, POLLIN, 0};
    }
    const Deadline deadline(timeoutMs);
    for (;;) {
        const int ready = pollReadable(fds, static_cast<nfds_t>(count), deadline);
        if (ready < 0) {
            return -1;  // poll itself failed: report it as nothing set rather than spin
        }
        for (int i = 0; ready > 0 && i < count; ++i) {
            if ((fds[i].revents & POLLIN) != 0) {
                return i;  // the lowest-numbered one that was set
            }
            if ((fds[i].revents & (POLLERR | POLLNVAL)) != 0) {
                fds[i].fd = -1;  // a broken descriptor would end every poll at once
            }
        }
        if (deadline.passed()) {
            return -1;
        }
    }
}

}  // namespace kovra::platform
