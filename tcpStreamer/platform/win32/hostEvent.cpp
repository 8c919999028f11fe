// On Windows a host event handle is an event HANDLE: one that kovra_createEvent
// made, or the host's own from CreateEvent.
#include "platform/hostEvent.h"

#include <windows.h>

#include "platform/win32/handleWait.h"

namespace kovra::platform {
namespace {

constexpr int maxWaitedEvents = 64;

HANDLE handleOf(void* event) { return static_cast<HANDLE>(event); }

}  // namespace

// Manual-reset and initially unset: once set, it releases every waiter until it is reset. Null
// when the system refuses.
void* createHostEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

void destroyHostEvent(void* event) {
    if (event != nullptr) CloseHandle(handleOf(event));
}

void setHostEventHandle(void* event) {
    if (event != nullptr) SetEvent(handleOf(event));
}

void resetHostEventHandle(void* event) {
    if (event != nullptr) ResetEvent(handleOf(event));
}

bool waitForHostEvent(void* event, int timeoutMs) {
    if (event == nullptr) return false;
    const HANDLE handle = handleOf(event);
    // A time-out (-1) and a refused handle (-2) both become false. A host's own auto-reset event
    // is reset by the wait that succeeds.
    return win32::waitForHandles(&handle, 1, timeoutMs) == 0;
}

int waitForAnyHostEvent(void* const* events, int count, int timeoutMs) {
    if (events == nullptr || count < 1 || count > maxWaitedEvents) return -2;
    HANDLE handles[maxWaitedEvents];
    // Entries are copied without gaps, so the index returned is the caller's own. A null entry is
    // not skipped: the system refuses the whole wait and the result is -2.
    for (int i = 0; i < count; ++i) handles[i] = handleOf(events[i]);
    return win32::waitForHandles(handles, static_cast<DWORD>(count), timeoutMs);
}

int hostEventDescriptor(void* /*event*/) { return -1; }

}  // namespace kovra::platform
