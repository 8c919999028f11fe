/*
 * Deletes the default instrument's streamer under the command lock, then, with that lock released,
 * copies the settings back from a freshly built object.
 */
#include "processReset.h"

#include <cstring>

#include "acquisition/instrument.h"
#include "acquisition/instrumentRegistry.h"
#include "api/spectrometerSettings.h"
#include "platform/lockHold.h"

namespace kovra::reference {
namespace {

void restoreInitialSettings() {
    SpectrometerSettings& settings = spectrometerSettings();
    // A default-constructed object supplies the starting values, so they are not repeated here.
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
    // The address is a plain buffer cleared by memset, so it is changed under its lock.
    platform::ExclusiveHold guard(settings.addressLock);
    std::memset(settings.ipAddress, 0, sizeof settings.ipAddress);
}

}  // namespace

void discardStreamer(Instrument& instrument) {
    platform::ExclusiveHold commands(instrument.commandLock_);
    // The pointer forgetStreamer returns is deleted while the command lock is still held.
    delete instrument.forgetStreamer();
    if (instrument.run_ != nullptr) instrument.run_->slots.resetIndices();
}

void resetProcessState() {
    discardStreamer(defaultInstrument());
    restoreInitialSettings();
}

}  // namespace kovra::reference
