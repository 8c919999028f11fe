/*
 * Fills the caller's struct with four library events and reports failure unless all of them were
 * made.
 */
#include "acquisitionEvents.h"

#include <cstdio>

#include "kovraDataStreamer.h"

namespace kovraconsole {

bool createAcquisitionEvents(AcquisitionEvents& events) {
    events.scanComplete = kovra_createEvent();
    events.error = kovra_createEvent();
    events.coaddComplete = kovra_createEvent();
    events.filesComplete = kovra_createEvent();
    // Tested after all four calls; on failure the events already made stay in the struct.
    if (events.scanComplete == nullptr || events.error == nullptr || events.coaddComplete == nullptr ||
        events.filesComplete == nullptr) {
        std::printf("Could not create the acquisition events\n");
        return false;
    }
    return true;
}

}  // namespace kovraconsole
