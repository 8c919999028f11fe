// AcquisitionWorker: the runs it is handed, and the body that runs one.
#include "acquisition/acquisitionWorker.h"
#include "acquisition/instrumentRun.h"
#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "diagnostics/log.h"
#include "diagnostics/logSource.h"
#include "instrument/kovraStreamer.h"

namespace kovra {

bool AcquisitionWorker::startRun(KovraStreamer& streamer, InstrumentRun& instrumentRun, const ScanRequest& request) {
    streamer_ = &streamer;
    run_ = &instrumentRun;
    request_ = request;
    hostEvents_.open();
    if (start()) return true;
    hostEvents_.close();
    return false;
}

void AcquisitionWorker::stopRun(KovraStreamer& streamer) {
    stop();
    if (lastStopTimedOut()) streamer.abandonRunConnection();
    hostEvents_.close();
}

void AcquisitionWorker::runHandedOver() {
    logsource::Scope source(logSource_);
    reportRunning();
    logMessage("Entering ScanThread, starting sequence");

    // Read now: startRun set them before it started this thread.
    ScanRequest request = request_;
    request.gate = &hostEvents_;
    request.killEvent = &killEvent_;
    if (streamer_ != nullptr && run_ != nullptr) {
        // The result stays in the streamer's lastError.
        runAcquisition(*streamer_, *run_, request);
    }

    logMessage("Setting m_threadDoneEvent");
    reportDone();
    logMessage("Leaving ScanThread");
    running_.store(false);
}

}  // namespace kovra
