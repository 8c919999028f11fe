// On POSIX a host event handle is an Event that kovra_createEvent made.
#include "platform/hostEvent.h"

#include <new>

#include "platform/event.h"

namespace kovra::platform {
namespace {

// The same limit as in waitForAnyEvent; it also sizes the array of pointers in
// waitForAnyHostEvent.
constexpr int maxWaitedEvents = 64;

Event* eventOf(void* handle) { return static_cast<Event*>(handle); }

}  // namespace

void* createHostEvent() {
    // Event's constructor reports failure through valid(), so both a failed allocation and a
    // missing descriptor end as null here.
    auto* event = new (std::nothrow) Event;
    if (event != nullptr && !event->valid()) {
        delete event;  // no descriptor left: no usable event
        return nullptr;
    }
    return event;
}

void destroyHostEvent(void* event) { delete eventOf(event); }

void setHostEventHandle(void* event) {
    if (event != nullptr) eventOf(event)->set();
}

void resetHostEventHandle(void* event) {
    if (event != nullptr) eventOf(event)->reset();
}

bool waitForHostEvent(void* event, int timeoutMs) { return event != nullptr && eventOf(event)->wait(timeoutMs); }

int waitForAnyHostEvent(void* const* events, int count, int timeoutMs) {
    // Checked before the copy below, which would otherwise run past the 64 slots of waited.
    if (events == nullptr || count < 1 || count > maxWaitedEvents) return -2;
    const Event* waited[maxWaitedEvents];
    // A null handle stays a null pointer, which waitForAnyEvent treats as never set.
    for (int i = 0; i < count; ++i) waited[i] = eventOf(events[i]);
    return waitForAnyEvent(waited, count, timeoutMs);
}

int hostEventDescriptor(void* event) { return event != nullptr ? eventOf(event)->pollDescriptor() : -1; }

}  // namespace kovra::platform
