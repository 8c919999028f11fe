// spectrometer_open, spectrometer_close, spectrometer_initialize,
// spectrometer_reset and spectrometer_setIPAddress: the connection of the
// spectrometer_ family, mapped onto kovra_connect, kovra_stop,
// kovra_disconnect and kovra_reboot.
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "api/spectrometerSettings.h"
#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "kovraDataStreamer.h"

using namespace kovra;

extern "C" KOVRA_API int spectrometer_open(int device) {
    return guarded("spectrometer_open", -1, [&] {
        logMessage("KovraStreamer: spectrometer_open %d", device);
        // A copy, so that a setIPAddress on another thread cannot change the
        // text while kovra_connect reads it. Only the first open (or the first
        // after a reset) creates the streamer with this address; later ones
        // reconnect the streamer to the address it was created with.
        char address[spectrometerAddressCapacity];
        copySpectrometerAddress(address);
        return kovra_connect(address);
    });
}

extern "C" KOVRA_API int spectrometer_close(void) {
    return guarded("spectrometer_close", 0, [] {
        logMessage("KovraStreamer: spectrometer_close");
        // The streamer stays, so a later open reconnects to the same address.
        kovra_stop();
        kovra_disconnect();
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_initialize(void) {
    return guarded("spectrometer_initialize", 0, [] {
        logMessage("KovraStreamer: spectrometer_initialize");
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_reset(int /*device*/) {
    return guarded("spectrometer_reset", -1, [] { return kovra_reboot(); });
}

extern "C" KOVRA_API int spectrometer_setIPAddress(const char* address) {
    return guarded("spectrometer_setIPAddress", errorBadAddress, [&] {
        logMessage("KovraStreamer: spectrometer_setIPAddress %s", address != nullptr ? address : "(null)");
        // The streamer keeps 63 characters: a longer address would connect
        // somewhere else than the host asked for, so it is not stored at all.
        if (!storeSpectrometerAddress(address)) {
            logMessage(
                "KovraStreamer: spectrometer_setIPAddress refused the address: none given or longer than 63 "
                "characters");
            return errorBadAddress;
        }
        return 0;
    });
}
