#pragma once
// A stop must return within its own bound whatever another host thread does
// under the same instrument's command lock: a connect to an instrument that
// does not answer (up to 20 s with its greeting), a command that awaits its
// reply (5 s), a start that awaits an ending run (5 s). While a stop waits for
// the lock, the instrument's pending-stop event is set; those waits end on it,
// the call that holds the lock returns, and the stop goes on under the lock,
// so it never touches a socket that another thread is using or closing.
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/threadSafety.h"

namespace kovra {

// The stops that wait for one instrument's command lock.
class PendingStops {
public:
    // Set while at least one stop waits.
    const platform::Event& event() const { return event_; }

private:
    friend class PendingStop;
    platform::Lock lock_;
    // Stops that wait; the event is set exactly while this is above 0.
    int waiting_ GUARDED_BY(lock_) = 0;
    platform::Event event_;
};

// Marks a stop as pending from construction until served() (or the end of
// its scope); served() belongs right after the command lock is taken.
class PendingStop {
public:
    explicit PendingStop(PendingStops& stops);
    ~PendingStop();
    PendingStop(const PendingStop&) = delete;
    PendingStop& operator=(const PendingStop&) = delete;
    void served();

private:
    PendingStops& stops_;
    bool served_ = false;
};

}  // namespace kovra
