// The spectrometer_ family over the kovra_ functions of the default instrument:
// its connection (open, close, initialize, reset, setIPAddress), its
// acquisition (calibrationScan, startCoadd, stop, getData, getScanProgress,
// with the values of the settings block), its last error, the setters and
// getters of the settings block, and the members that this instrument has
// nothing behind.
//
// The setters check nothing: every value is stored as given, and the
// acquisition calls hand it on as it is. A getter given a null pointer writes
// nothing. The placeholders give fixed answers or do nothing, so that a host
// driving several kinds of spectrometer through the same calls finds them all;
// none of them logs, and none talks to the instrument.
#include <cstdint>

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

namespace {

// Below this the calibration's interferogram is too short to find the centre
// burst reliably, so a smaller setting is raised to it.
constexpr int minimumCalibrationPoints = 4096;

}  // namespace

extern "C" KOVRA_API int spectrometer_calibrationScan(void) {
    return guarded("spectrometer_calibrationScan", -1, [] {
        logMessage("KovraStreamer: spectrometer_calibrationScan");
        SpectrometerSettings& settings = spectrometerSettings();
        const int stored = settings.points.load();
        const int points = stored <= minimumCalibrationPoints ? minimumCalibrationPoints : stored;
        // The skip count goes in as it stands (the core logs it) and comes back
        // only from a successful scan; a failed one leaves the setting alone.
        int skip = settings.skipPoints.load();
        int zpd = 0;
        const int result = kovra_calibrationScan(points, settings.gain.load(), &skip, &zpd);
        if (result == 0) settings.skipPoints.store(skip);
        return result;
    });
}

extern "C" KOVRA_API int spectrometer_startCoadd(int /*mode*/) {
    return guarded("spectrometer_startCoadd", -1, [] {
        logMessage("KovraStreamer: spectrometer_startCoadd");
        const SpectrometerSettings& settings = spectrometerSettings();
        // kovra_start copies every value, so setters called while the run goes
        // on affect only the next start. This family writes no data file.
        return kovra_start(settings.scans.load(), settings.points.load(), settings.gain.load(),
                           settings.skipPoints.load(), settings.files.load(), settings.scanCompleteEvent.load(),
                           settings.coaddCompleteEvent.load(), settings.filesCompleteEvent.load(),
                           settings.errorEvent.load(), nullptr);
    });
}

extern "C" KOVRA_API int spectrometer_stop(void) {
    return guarded("spectrometer_stop", -1, [] {
        logMessage("KovraStreamer: spectrometer_stop");
        return kovra_stop();
    });
}

extern "C" KOVRA_API int spectrometer_getData(double* data, int count, double* timestamp) {
    return guarded("spectrometer_getData", -1, [&] {
        logMessage("KovraStreamer: spectrometer_getData. points= %d", count);
        // kovra_getData takes the count as unsigned: a negative one turns into a
        // request for at least 2^31 points, more than any frame has, so it is
        // refused with -2 before the buffer is reached, or with -1 when there
        // is no streamer, as every call that needs the streamer is.
        int number = 0;
        int stamp = 0;
        const int result = kovra_getData(data, static_cast<unsigned int>(count), &number, &stamp);
        // Without an interferogram there is no stamp: the host's value stays.
        if (result == 0 && timestamp != nullptr) {
            *timestamp = static_cast<double>(static_cast<std::uint32_t>(stamp));
        }
        return result;
    });
}

extern "C" KOVRA_API int spectrometer_getScanProgress(int* scans) {
    return guarded("spectrometer_getScanProgress", 0, [&] {
        if (scans != nullptr) *scans = kovra_getScanCount();
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_getLastError(int code, char* text, int size) {
    return guarded("spectrometer_getLastError", -1, [&] { return kovra_getLastError(code, text, size); });
}

extern "C" KOVRA_API int spectrometer_getLastErrorCode(void) {
    return guarded("spectrometer_getLastErrorCode", 0, [] { return kovra_getLastErrorCode(); });
}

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

namespace {

// What the family can do, as the hosts of the device-neutral interface read it.
constexpr int capabilities = 6;

int answer(int* out, int value) {
    if (out != nullptr) *out = value;
    return 0;
}

}  // namespace

extern "C" KOVRA_API int spectrometer_getCapabilities(int* capabilitiesOut) {
    return answer(capabilitiesOut, capabilities);
}

extern "C" KOVRA_API int spectrometer_getStatus(int* status) { return answer(status, 0); }

extern "C" KOVRA_API int spectrometer_getFileProgress(int* files) { return answer(files, 0); }

extern "C" KOVRA_API int spectrometer_getTimestamp(void* /*timestamp*/) { return 0; }

extern "C" KOVRA_API int spectrometer_getResolution(void* /*resolution*/) { return 0; }

extern "C" KOVRA_API int spectrometer_setResolution(int /*first*/, int /*second*/) { return 0; }

extern "C" KOVRA_API int spectrometer_execute(int /*operation*/) { return 0; }

extern "C" KOVRA_API int spectrometer_writeAux(int /*channel*/, int /*value*/) {
    return 0;  // no auxiliary output on this instrument: nothing is sent
}

extern "C" KOVRA_API int spectrometer_version(void) { return 0; }
