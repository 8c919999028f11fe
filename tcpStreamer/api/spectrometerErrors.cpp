// spectrometer_getLastError and spectrometer_getLastErrorCode: the core's
// last-error record, unchanged.
#include "api/guardedEntry.h"
#include "api/internalEntryPoints.h"
#include "kovraDataStreamer.h"

using namespace kovra;

// Code, buffer and size are forwarded unchecked, so kovra_getLastError alone decides how they are
// treated.
extern "C" KOVRA_API int spectrometer_getLastError(int code, char* text, int size) {
    return guarded("spectrometer_getLastError", -1, [&] { return kovra_getLastError(code, text, size); });
}

// The return value is itself the code, so guarded gets 0 here, not -1.
extern "C" KOVRA_API int spectrometer_getLastErrorCode(void) {
    return guarded("spectrometer_getLastErrorCode", 0, [] { return kovra_getLastErrorCode(); });
}
