/*
 * Puts process-wide state back in a fixed order: the streamer goes first, then the settings block,
 * then the two slot indices. Each step has its own locks or atomics, so the whole is not one
 * atomic change. Other library calls must stay out until it returns.
 */
#include "api/processState.h"

#include <cstring>

#include "acquisition/resultSlots.h"
#include "api/spectrometerSettings.h"
#include "api/streamerRegistry.h"
#include "platform/lockHold.h"

namespace kovra {

namespace {

void discardStreamer() EXCLUDES(commandLock(), streamerLifetimeLock()) {
    platform::ExclusiveHold commands(commandLock());
    platform::ExclusiveHold exclusive(streamerLifetimeLock());
    KovraStreamer* discarded = currentStreamer();
    replaceStreamer(nullptr);
    // The pointer is already null, so the delete needs only the command lock; with no streamer it
    // deletes null, which does nothing.
    exclusive.unlock();
    delete discarded;
}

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
    discardStreamer();
    restoreInitialSettings();
    writeSlot.store(0);
    readSlot.store(0);
}

}  // namespace kovra
