// On POSIX a host event handle is an event that kovra_createEvent made.
#include "acquisition/hostEventGate.h"
#include "platform/event.h"

namespace kovra {

void setHostEvent(void* hostEvent) {
    if (hostEvent != nullptr) {
        static_cast<platform::Event*>(hostEvent)->set();
    }
}

}  // namespace kovra
