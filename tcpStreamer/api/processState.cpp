#include "api/processState.h"

#include <cstring>

#include "acquisition/instrumentRegistry.h"
#include "acquisition/resultSlots.h"
#include "api/spectrometerSettings.h"
#include "platform/lockHold.h"

namespace kovra {

namespace {

void restoreInitialSettings() {
    SpectrometerSettings& settings = spectrometerSettings();
    // A fresh block supplies the member initialisers, so points, for example, returns to 16384.
    const SpectrometerSettings initial;
    settings.scans.store(initial.scans.load());
    settings.files.store(initial.files.load());
    settings.gain.store(initial.gain.load());
    settings.points.store(initial.points.load());
    settings.scanDirection.store(initial.scanDirection.load());
    settings.skipPoints.store(initial.skipPoints.load());
    settings.scanCompleteEvent.store(nullptr);
    settings.coaddCompleteEvent.store(nullptr);
    settings.filesCompleteEvent.store(nullptr);
    settings.errorEvent.store(nullptr);
    platform::ExclusiveHold guard(settings.addressLock);
    std::memset(settings.ipAddress, 0, sizeof settings.ipAddress);
}

}  // namespace

void resetProcessStateForTests() {
    defaultInstrument().discardStreamer();
    restoreInitialSettings();
    defaultResultSlots().resetIndices();
}

}  // namespace kovra
