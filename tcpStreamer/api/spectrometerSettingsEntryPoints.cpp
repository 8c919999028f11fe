// The setters and getters of the spectrometer_ family's settings block. The
// setters check nothing: every value is stored as given, and the acquisition
// calls hand it on as it is. A getter given a null pointer writes nothing.
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "api/spectrometerSettings.h"
#include "diagnostics/log.h"
#include "kovraDataStreamer.h"

using namespace kovra;

namespace {

int readInto(int* out, const std::atomic<std::int32_t>& field) {
    if (out != nullptr) *out = field.load();
    return 0;
}

}  // namespace

extern "C" KOVRA_API int spectrometer_setScans(int scans) {
    spectrometerSettings().scans.store(scans);
    return 0;
}

extern "C" KOVRA_API int spectrometer_getScans(int* scans) { return readInto(scans, spectrometerSettings().scans); }

extern "C" KOVRA_API int spectrometer_setFiles(int files) {
    return guarded("spectrometer_setFiles", 0, [&] {
        logMessage("KovraStreamer: spectrometer_setFiles %d", files);
        spectrometerSettings().files.store(files);
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_getFiles(int* files) { return readInto(files, spectrometerSettings().files); }

extern "C" KOVRA_API int spectrometer_setGain(int gain) {
    return guarded("spectrometer_setGain", 0, [&] {
        logMessage("KovraStreamer: spectrometer_setGain %d", gain);
        spectrometerSettings().gain.store(gain);
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_getGain(int* gain) { return readInto(gain, spectrometerSettings().gain); }

extern "C" KOVRA_API int spectrometer_setPoints(int points) {
    return guarded("spectrometer_setPoints", 0, [&] {
        spectrometerSettings().points.store(points);
        logMessage("KovraStreamer spectrometer_setPoints %d", points);
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_getPoints(int* points) {
    return guarded("spectrometer_getPoints", 0, [&] {
        const SpectrometerSettings& settings = spectrometerSettings();
        // Both scan directions give a forward and a reverse half. The doubling
        // wraps like the 32-bit arithmetic of a host would, without undefined
        // behaviour for a value above 2^30.
        const std::uint32_t stored = static_cast<std::uint32_t>(settings.points.load());
        const int value = static_cast<int>(settings.scanDirection.load() == 3 ? stored * 2u : stored);
        if (points != nullptr) *points = value;
        logMessage("KovraStreamer spectrometer_getPoints %d", value);
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_setScanDirection(int direction) {
    return guarded("spectrometer_setScanDirection", 0, [&] {
        logMessage("KovraStreamer: spectrometer_setScanDirection %d", direction);
        spectrometerSettings().scanDirection.store(direction);
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_setSkipPoints(int skipPoints) {
    return guarded("spectrometer_setSkipPoints", 0, [&] {
        logMessage("KovraStreamer: spectrometer_setSkipPoints %d", skipPoints);
        spectrometerSettings().skipPoints.store(skipPoints);
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_getSkipPoints(int* skipPoints) {
    return readInto(skipPoints, spectrometerSettings().skipPoints);
}

extern "C" KOVRA_API int spectrometer_setScanDelay(int milliseconds) {
    // The delay belongs to the streamer, so it needs the first open.
    return guarded("spectrometer_setScanDelay", -1, [&] { return kovra_setScanDelay(milliseconds); });
}

extern "C" KOVRA_API int spectrometer_setScanCompleteEventHandle(void* event) {
    spectrometerSettings().scanCompleteEvent.store(event);
    return 0;
}

extern "C" KOVRA_API int spectrometer_setCoaddCompleteEventHandle(void* event) {
    spectrometerSettings().coaddCompleteEvent.store(event);
    return 0;
}

extern "C" KOVRA_API int spectrometer_setFilesCompleteEventHandle(void* event) {
    spectrometerSettings().filesCompleteEvent.store(event);
    return 0;
}

extern "C" KOVRA_API int spectrometer_setErrorEventHandle(void* event) {
    spectrometerSettings().errorEvent.store(event);
    return 0;
}
