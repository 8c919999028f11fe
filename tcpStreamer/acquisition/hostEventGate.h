#pragma once
// The host's events of a background run are set through a gate, so that once
// kovra_stop has returned no late worker sets one of them any more.
#include "platform/lock.h"
#include "platform/threadSafety.h"

namespace kovra {

class HostEventGate {
public:
    // A new run may report.
    void open();
    // Once this returns no event is set through the gate until the next open().
    void close();
    // Sets the host event handle (null: nothing) while the gate is open.
    void fire(void* hostEvent);

private:
    platform::Lock mutex_;
    bool open_ GUARDED_BY(mutex_) = false;
};

}  // namespace kovra
