// Members of the spectrometer_ family that this instrument has nothing behind:
// fixed answers and calls that do nothing, so that a host driving several kinds
// of spectrometer through the same calls finds them all. None of them logs, and
// none talks to the instrument.
#include "kovraDataStreamer.h"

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
