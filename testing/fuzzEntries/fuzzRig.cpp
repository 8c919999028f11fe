/*
 * Resets and lends out the process's one rig.
 */
#include "fuzzRig.h"

namespace kovrafuzz {

void FuzzRig::fresh() {
    streamer.disconnect();
    port.reset();
    run.controls.setScanDelay(0);
    for (kovra::platform::Event& event : events) event.reset();
}

FuzzRig& fuzzRig() {
    // Stays reachable through the static pointer, so leak checks pass over it.
    static FuzzRig* rig = new FuzzRig;
    return *rig;
}

}  // namespace kovrafuzz
