#include "api/pendingStop.h"

#include "platform/lock.h"
#include "platform/lockHold.h"
#include "platform/threadSafety.h"

namespace kovra {
namespace {

// Never destroyed: a host thread may still call in while the process runs
// its static destructors.
struct PendingStops {
    platform::Lock lock;
    // Stops that wait; the event is set exactly while this is above 0.
    int waiting GUARDED_BY(lock) = 0;
    platform::Event event;
};

PendingStops& pendingStops() {
    static PendingStops* instance = new PendingStops;
    return *instance;
}

}  // namespace

const platform::Event& pendingStopEvent() { return pendingStops().event; }

PendingStop::PendingStop() {
    PendingStops& stops = pendingStops();
    platform::ExclusiveHold hold(stops.lock);
    if (stops.waiting++ == 0) stops.event.set();
}

PendingStop::~PendingStop() { served(); }

void PendingStop::served() {
    if (served_) return;
    served_ = true;
    PendingStops& stops = pendingStops();
    platform::ExclusiveHold hold(stops.lock);
    if (--stops.waiting == 0) stops.event.reset();
}

}  // namespace kovra
