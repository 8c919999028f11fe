// The host event extension: events that a POSIX host hands to kovra_start and
// waits on, with the manual-reset behaviour of Windows events.
#include <new>

#include "api/cabi.h"
#include "api/kovraDataStreamer.h"
#include "platform/event.h"

using kovra::guarded;
using kovra::guardedVoid;
using kovra::platform::Event;

namespace {

constexpr int badArgument = -2;
constexpr int timedOut = -1;
constexpr int maxWaitedEvents = 64;

Event* eventOf(void* handle) {
    return static_cast<Event*>(handle);
}

}  // namespace

extern "C" KOVRA_API void* kovra_createEvent(void) {
    return guarded("kovra_createEvent", static_cast<void*>(nullptr), []() -> void* {
        auto* event = new (std::nothrow) Event;
        if (event != nullptr && !event->valid()) {
            delete event;  // no descriptor left: no usable event
            return nullptr;
        }
        return event;
    });
}

extern "C" KOVRA_API int kovra_setEvent(void* event) {
    return guarded("kovra_setEvent", badArgument, [&] {
        if (event == nullptr) return badArgument;
        eventOf(event)->set();
        return 0;
    });
}

extern "C" KOVRA_API int kovra_resetEvent(void* event) {
    return guarded("kovra_resetEvent", badArgument, [&] {
        if (event == nullptr) return badArgument;
        eventOf(event)->reset();
        return 0;
    });
}

extern "C" KOVRA_API int kovra_waitForEvent(void* event, int timeoutMs) {
    return guarded("kovra_waitForEvent", badArgument, [&] {
        if (event == nullptr) return badArgument;
        return eventOf(event)->wait(timeoutMs) ? 0 : timedOut;
    });
}

extern "C" KOVRA_API int kovra_waitForEvents(void* const* events, int count, int timeoutMs) {
    return guarded("kovra_waitForEvents", badArgument, [&] {
        if (events == nullptr || count < 1 || count > maxWaitedEvents) return badArgument;
        const Event* waited[maxWaitedEvents];
        for (int i = 0; i < count; ++i) {
            if (events[i] == nullptr) return badArgument;
            waited[i] = eventOf(events[i]);
        }
        return kovra::platform::waitForAnyEvent(waited, count, timeoutMs);
    });
}

extern "C" KOVRA_API int kovra_getEventFd(void* event) {
    return guarded("kovra_getEventFd", -1, [&] {
        return event != nullptr ? eventOf(event)->pollDescriptor() : -1;
    });
}

extern "C" KOVRA_API void kovra_destroyEvent(void* event) {
    guardedVoid("kovra_destroyEvent", [&] { delete eventOf(event); });
}
