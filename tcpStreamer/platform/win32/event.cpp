// Events are the system's unnamed manual-reset events.
#include "platform/event.h"

#include <windows.h>

#include "platform/clock.h"

namespace kovra::platform {
namespace {

HANDLE handleOf(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

constexpr std::intptr_t noHandle = -1;

// A deadline on the monotonic clock. The system's waits may end up to a tick
// before their time; a wait that has not seen its event goes on until the
// deadline has really passed.
class Deadline {
public:
    explicit Deadline(int timeoutMs)
        : unlimited_(timeoutMs < 0), end_(monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs)) {}
    DWORD remainingMs() const {
        if (unlimited_) {
            return INFINITE;
        }
        const std::int64_t left = end_ - monotonicMs();
        if (left <= 0) {
            return 0;
        }
        // Below INFINITE, which would mean "no limit".
        return left >= static_cast<std::int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
    }

private:
    bool unlimited_;
    std::int64_t end_;
};

// WaitForMultipleObjects until one handle is signalled or the deadline has
// passed. The index of the signalled handle (the lowest one when several are),
// -1 on time-out, -2 when the system refuses the handles.
int waitForHandles(const HANDLE* handles, DWORD count, const Deadline& deadline) {
    for (;;) {
        const DWORD remaining = deadline.remainingMs();
        const DWORD result = WaitForMultipleObjects(count, handles, FALSE, remaining);
        if (result < WAIT_OBJECT_0 + count) {
            return static_cast<int>(result - WAIT_OBJECT_0);
        }
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
            return static_cast<int>(result - WAIT_ABANDONED_0);
        }
        if (result != WAIT_TIMEOUT) {
            return -2;
        }
        if (remaining == 0) {
            return -1;
        }
    }
}

}  // namespace

Event::Event() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    native_ = event != nullptr ? reinterpret_cast<std::intptr_t>(event) : noHandle;
}

Event::~Event() {
    if (native_ != noHandle) {
        CloseHandle(handleOf(native_));
    }
}

bool Event::valid() const {
    return native_ != noHandle;
}

void Event::set() {
    if (native_ != noHandle) {
        SetEvent(handleOf(native_));
    }
}

void Event::reset() {
    if (native_ != noHandle) {
        ResetEvent(handleOf(native_));
    }
}

bool Event::isSet() const {
    return native_ != noHandle && WaitForSingleObject(handleOf(native_), 0) == WAIT_OBJECT_0;
}

bool Event::wait(int timeoutMs) const {
    if (native_ == noHandle) {
        return false;
    }
    const HANDLE handle = handleOf(native_);
    return waitForHandles(&handle, 1, Deadline(timeoutMs)) == 0;
}

int Event::pollDescriptor() const {
    return -1;
}

int waitForAnyEvent(const Event* const* events, int count, int timeoutMs) {
    constexpr int maxEvents = MAXIMUM_WAIT_OBJECTS;
    if (events == nullptr || count < 1 || count > maxEvents) {
        return -2;
    }
    // Null entries and events without a handle are never set: they are left
    // out of the wait, and the index maps back to the caller's position.
    HANDLE handles[maxEvents];
    int positions[maxEvents];
    DWORD waited = 0;
    for (int i = 0; i < count; ++i) {
        if (events[i] != nullptr && events[i]->valid()) {
            handles[waited] = handleOf(events[i]->native_);
            positions[waited] = i;
            ++waited;
        }
    }
    const Deadline deadline(timeoutMs);
    if (waited == 0) {
        Sleep(deadline.remainingMs());  // nothing can become set: wait out the time
        return -1;
    }
    const int index = waitForHandles(handles, waited, deadline);
    // A wait the system refused reports nothing set, as a failed poll does on POSIX.
    return index >= 0 ? positions[index] : -1;
}

}  // namespace kovra::platform
