#include "acquisition/hostEventGate.h"

namespace kovra {

void HostEventGate::open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
}

void HostEventGate::close() {
    // A fire() that is setting an event right now holds the mutex: close()
    // returns only after that set, and every later fire() finds the gate shut.
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = false;
}

void HostEventGate::fire(void* hostEvent) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_) {
        setHostEvent(hostEvent);
    }
}

}  // namespace kovra
