// The host event extension: events that a host hands to kovra_start and waits
// on, with the manual-reset behaviour of Windows events. On Windows they are
// event HANDLEs, so a host's own CreateEvent events work with these functions
// as well.
#include "api/guardedEntry.h"
#include "kovraDataStreamer.h"
#include "platform/hostEvent.h"

using kovra::guarded;
using kovra::guardedVoid;

namespace {

constexpr int badArgument = -2;
constexpr int timedOut = -1;
constexpr int maxWaitedEvents = 64;

}  // namespace

extern "C" KOVRA_API void* kovra_createEvent(void) {
    return guarded("kovra_createEvent", static_cast<void*>(nullptr), [] { return kovra::platform::createHostEvent(); });
}

extern "C" KOVRA_API int kovra_setEvent(void* event) {
    return guarded("kovra_setEvent", badArgument, [&] {
        if (event == nullptr) return badArgument;
        kovra::platform::setHostEventHandle(event);
        return 0;
    });
}

extern "C" KOVRA_API int kovra_resetEvent(void* event) {
    return guarded("kovra_resetEvent", badArgument, [&] {
        if (event == nullptr) return badArgument;
        kovra::platform::resetHostEventHandle(event);
        return 0;
    });
}

extern "C" KOVRA_API int kovra_waitForEvent(void* event, int timeoutMs) {
    return guarded("kovra_waitForEvent", badArgument, [&] {
        if (event == nullptr) return badArgument;
        return kovra::platform::waitForHostEvent(event, timeoutMs) ? 0 : timedOut;
    });
}

extern "C" KOVRA_API int kovra_waitForEvents(void* const* events, int count, int timeoutMs) {
    return guarded("kovra_waitForEvents", badArgument, [&] {
        if (events == nullptr || count < 1 || count > maxWaitedEvents) return badArgument;
        for (int i = 0; i < count; ++i) {
            if (events[i] == nullptr) return badArgument;
        }
        return kovra::platform::waitForAnyHostEvent(events, count, timeoutMs);
    });
}

extern "C" KOVRA_API int kovra_getEventFd(void* event) {
    return guarded("kovra_getEventFd", -1, [&] { return kovra::platform::hostEventDescriptor(event); });
}

extern "C" KOVRA_API void kovra_destroyEvent(void* event) {
    guardedVoid("kovra_destroyEvent", [&] { kovra::platform::destroyHostEvent(event); });
}
