// kovra_calibrationScan, kovra_start, kovra_stop, kovra_getData and the two
// unexported helpers of the spectrometer_ family: each one call on the default
// instrument.
#include "acquisition/instrumentRegistry.h"
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "kovraDataStreamer.h"

using namespace kovra;

extern "C" KOVRA_API int kovra_calibrationScan(int points, int gain, int* skip, int* zpd) {
    return guarded("kovra_calibrationScan", -1,
                   [&] { return defaultInstrument().calibrationScan(points, gain, skip, zpd); });
}

extern "C" KOVRA_API int kovra_start(int scans, int points, int gain, int skip, int files, void* scanCompleteEvent,
                                     void* coaddCompleteEvent, void* filesCompleteEvent, void* errorEvent,
                                     const wchar_t* fileName) {
    return guarded("kovra_start", -1, [&] {
        return defaultInstrument().start(StartParameters{scans, points, gain, skip, files, scanCompleteEvent,
                                                         coaddCompleteEvent, filesCompleteEvent, errorEvent, fileName});
    });
}

extern "C" KOVRA_API int kovra_stop(void) {
    return guarded("kovra_stop", -1, [] { return defaultInstrument().stop(); });
}

extern "C" KOVRA_API int kovra_getData(double* buffer, unsigned int points, int* number, int* timestamp) {
    return guarded("kovra_getData", -1, [&] { return defaultInstrument().getData(buffer, points, number, timestamp); });
}

extern "C" int kovra_getScanCount(void) {
    return guarded("kovra_getScanCount", 0, [] { return defaultInstrument().scanCount(); });
}

extern "C" int kovra_setScanDelay(int milliseconds) {
    return guarded("kovra_setScanDelay", -1, [&] { return defaultInstrument().setScanDelay(milliseconds); });
}
