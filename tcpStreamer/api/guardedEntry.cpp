#include "api/guardedEntry.h"
#include "diagnostics/log.h"
#include "platform/threadExitUnwinding.h"

namespace kovra {

KOVRA_CATCHES_THREAD_EXIT void logEntryPointFault(const char* entryPoint) {
    // Called from the catch block of an entry point: nothing may leave it.
    try {
        logMessage("KovraStreamer: unexpected failure in %s", entryPoint != nullptr ? entryPoint : "?");
    }
    KOVRA_LET_THREAD_EXIT_PASS
    catch (...) {
    }
}

}  // namespace kovra
