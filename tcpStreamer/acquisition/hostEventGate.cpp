#include "acquisition/hostEventGate.h"

#include "platform/hostEvent.h"
#include "platform/lockHold.h"

namespace kovra {

void HostEventGate::open() {
    platform::ExclusiveHold guard(mutex_);
    open_ = true;
}

void HostEventGate::close() {
    // A fire() that is setting an event right now holds the mutex: close()
    // returns only after that set, and every later fire() finds the gate shut.
    platform::ExclusiveHold guard(mutex_);
    open_ = false;
}

void HostEventGate::fire(void* hostEvent) {
    platform::ExclusiveHold guard(mutex_);
    if (open_) {
        platform::setHostEventHandle(hostEvent);
    }
}

}  // namespace kovra
