#include "api/cabi.h"
#include "diagnostics/log.h"

namespace kovra {

void logEntryPointFault(const char* entryPoint) {
    // Called from the catch block of an entry point: nothing may leave it.
    try {
        logMessage("KovraStreamer: unexpected failure in %s", entryPoint != nullptr ? entryPoint : "?");
    } catch (...) {
    }
}

}  // namespace kovra
