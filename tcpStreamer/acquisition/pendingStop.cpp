#include "acquisition/pendingStop.h"

#include "platform/lockHold.h"

namespace kovra {

PendingStop::PendingStop(PendingStops& stops) : stops_(stops) {
    platform::ExclusiveHold hold(stops_.lock_);
    if (stops_.waiting_++ == 0) stops_.event_.set();
}

PendingStop::~PendingStop() { served(); }

void PendingStop::served() {
    if (served_) return;
    served_ = true;
    platform::ExclusiveHold hold(stops_.lock_);
    if (--stops_.waiting_ == 0) stops_.event_.reset();
}

}  // namespace kovra
