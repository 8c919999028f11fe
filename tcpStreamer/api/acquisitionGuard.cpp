#include "api/acquisitionGuard.h"

#include <atomic>

#include "acquisition/scanThread.h"
#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/kovraStreamer.h"

namespace kovra {

namespace {
std::atomic<bool> calibrating{false};
}

bool acquisitionRunning() {
    if (calibrating.load()) return true;
    const ScanThread* worker = existingScanThread();
    return worker != nullptr && worker->isBusy();
}

bool calibrationInProgress() { return calibrating.load(); }

void setCalibrationInProgress(bool inProgress) { calibrating.store(inProgress); }

int refuseWhileRunning(KovraStreamer& streamer, const char* entryPoint) {
    // The code of a run that failed is what a host reads on its error event,
    // and it may restart at once: a refusal beside that ending run does not
    // replace the code.
    if (streamer.runIsEnding() && streamer.getLastErrorCode() != errorNone) {
        logMessage("KovraStreamer: %s refused: the failed run has not ended yet", entryPoint);
        return static_cast<int>(errorAcquisitionRunning);
    }
    logMessage("KovraStreamer: %s refused: an acquisition is running", entryPoint);
    return streamer.setLastError(errorAcquisitionRunning);
}

}  // namespace kovra
