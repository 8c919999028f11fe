// The extensions that act on no instrument: host events, log routing and the
// version.
//
// Host events are what a host hands to kovra_start and waits on, with the
// manual-reset behaviour of Windows events. On Windows they are event HANDLEs,
// so a host's own CreateEvent events work with these functions as well.
//
// kovra_getVersion gives the version this library was built as, so a host can
// log which one it has loaded (the header's KOVRA_VERSION_* give the one it was
// compiled against).
#include "api/guardedEntry.h"
#include "diagnostics/log.h"
#include "kovraDataStreamer.h"
#include "platform/hostEvent.h"

using namespace kovra;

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

extern "C" KOVRA_API void kovra_setLogCallback(kovra_LogCallback callback, void* context) {
    kovra::guardedVoid("kovra_setLogCallback", [&] { kovra::setLogCallback(callback, context); });
}

extern "C" KOVRA_API int kovra_getVersion(int* major, int* minor, int* patch) {
    if (major != nullptr) *major = KOVRA_VERSION_MAJOR;
    if (minor != nullptr) *minor = KOVRA_VERSION_MINOR;
    if (patch != nullptr) *patch = KOVRA_VERSION_PATCH;
    return 0;
}
