#pragma once
#include <cstdint>
// A manual-reset event: set stays set until reset; every waiter sees it.
//
// On POSIX it carries a descriptor that polls readable exactly while the event
// is set, so a wait on a socket can also end on the event (one poll on both),
// and a host can put the event into its own poll loop. On Windows it is an
// unnamed manual-reset event HANDLE and has no descriptor.

namespace kovra::platform {

class Event {
public:
    // A new event, not set. Check valid(): creation can fail (no descriptors).
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool valid() const;
    void set();
    void reset();
    bool isSet() const;
    // true once set, false after timeoutMs; a negative timeout waits without limit.
    bool wait(int timeoutMs) const;
    // The descriptor that polls readable while set; -1 where the platform has none.
    int pollDescriptor() const;
    // This event as a host event handle (platform/hostEvent.h, kovra_start's
    // events): the Event itself on POSIX, its HANDLE on Windows.
    void* hostHandle();

private:
    friend int waitForAnyEvent(const Event* const* events, int count, int timeoutMs);
    std::intptr_t native_ = -1;  // eventfd on POSIX, HANDLE on Windows
};

// Index of the lowest-numbered set event among count (1..64), -1 on time-out,
// -2 when count is outside 1..64 (or events is null). A negative timeout waits
// without limit. Null entries are never set.
int waitForAnyEvent(const Event* const* events, int count, int timeoutMs);

}  // namespace kovra::platform
