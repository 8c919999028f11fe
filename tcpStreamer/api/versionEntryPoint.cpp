// kovra_getVersion: the version this library was built as, so a host can log
// which one it has loaded (the header's KOVRA_VERSION_* give the one it was
// compiled against).
#include "kovraDataStreamer.h"

extern "C" KOVRA_API int kovra_getVersion(int* major, int* minor, int* patch) {
    if (major != nullptr) *major = KOVRA_VERSION_MAJOR;
    if (minor != nullptr) *minor = KOVRA_VERSION_MINOR;
    if (patch != nullptr) *patch = KOVRA_VERSION_PATCH;
    return 0;
}
