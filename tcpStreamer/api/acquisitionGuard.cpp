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
    logMessage("KovraStreamer: %s refused: an acquisition is running", entryPoint);
    return streamer.setLastError(errorAcquisitionRunning);
}

}  // namespace kovra
