// On Windows a host event handle is an event HANDLE: one that kovra_createEvent
// made, or the host's own from CreateEvent.
#include "platform/hostEvent.h"

#include <windows.h>

#include "acquisition/hostEventGate.h"

namespace kovra {

namespace platform {
namespace {

HANDLE handleOf(void* event) { return static_cast<HANDLE>(event); }

// The system's waits may end up to a tick early; the time is kept here.
int waitUntil(const HANDLE* handles, DWORD count, int timeoutMs) {
    const bool unlimited = timeoutMs < 0;
    const std::int64_t end = monotonicMsForWait() + (unlimited ? 0 : timeoutMs);
    for (;;) {
        DWORD remaining = INFINITE;
        if (!unlimited) {
            const std::int64_t left = end - monotonicMsForWait();
            remaining = left <= 0 ? 0 : static_cast<DWORD>(left);
        }
        const DWORD result = WaitForMultipleObjects(count, handles, FALSE, remaining);
        if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
            return static_cast<int>(result - WAIT_ABANDONED_0);
        }
        if (result != WAIT_TIMEOUT) return -2;
        if (remaining == 0) return -1;
    }
}

}  // namespace
}  // namespace platform
}  // namespace kovra
