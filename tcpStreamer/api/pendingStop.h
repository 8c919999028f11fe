#pragma once
// A kovra_stop must return within its own bound whatever another host thread
// does under the command lock: a connect to an instrument that does not
// answer (up to 20 s with its greeting), a command that awaits its reply
// (5 s), a start that awaits an ending run (5 s). While a stop waits for the
// lock, the pending-stop event is set; those waits end on it, the call that
// holds the lock returns, and the stop goes on under the lock, so it never
// touches a socket that another thread is using or closing.
#include "platform/event.h"

namespace kovra {

// Set while at least one kovra_stop waits for the command lock.
const platform::Event& pendingStopEvent();

// Marks a stop as pending from construction until served() (or the end of
// its scope); served() belongs right after the command lock is taken.
class PendingStop {
public:
    PendingStop();
    ~PendingStop();
    PendingStop(const PendingStop&) = delete;
    PendingStop& operator=(const PendingStop&) = delete;
    void served();

private:
    bool served_ = false;
};

}  // namespace kovra
