// Events are the system's unnamed manual-reset events.
#include "platform/event.h"

#include <windows.h>

#include "platform/win32/handleWait.h"

namespace kovra::platform {
namespace {

constexpr std::intptr_t noHandle = -1;

HANDLE handleOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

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

bool Event::valid() const { return native_ != noHandle; }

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

bool Event::isSet() const { return native_ != noHandle && WaitForSingleObject(handleOf(native_), 0) == WAIT_OBJECT_0; }

bool Event::wait(int timeoutMs) const {
    if (native_ == noHandle) {
        return false;
    }
    const HANDLE handle = handleOf(native_);
    return win32::waitForHandles(&handle, 1, timeoutMs) == 0;
}

int Event::pollDescriptor() const { return -1; }

void* Event::hostHandle() { return native_ != noHandle ? handleOf(native_) : nullptr; }

int waitForAnyEvent(const Event* const* events, int count, int timeoutMs) {
    constexpr int maxEvents = 64;
    static_assert(maxEvents <= MAXIMUM_WAIT_OBJECTS);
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
    if (waited == 0) {
        // Nothing can become set: wait out the time.
        Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return -1;
    }
    const int index = win32::waitForHandles(handles, waited, timeoutMs);
    // A wait the system refused reports nothing set, as a failed poll does on POSIX.
    return index >= 0 ? positions[index] : -1;
}

}  // namespace kovra::platform
