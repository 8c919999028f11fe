// spectrometer_calibrationScan, spectrometer_startCoadd, spectrometer_stop,
// spectrometer_getData and spectrometer_getScanProgress: the acquisition of the
// spectrometer_ family, mapped onto the core's acquisition entry points with
// the values of the settings block.
#include <cstdint>

#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "api/spectrometerSettings.h"
#include "diagnostics/log.h"
#include "kovraDataStreamer.h"

using namespace kovra;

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
