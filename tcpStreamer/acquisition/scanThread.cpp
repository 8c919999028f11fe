// ScanThread: the body of a background acquisition.
#include "acquisition/scanThread.h"

#include "acquisition/instrumentRun.h"
#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "diagnostics/log.h"
#include "diagnostics/logSource.h"
#include "instrument/kovraStreamer.h"

namespace kovra {

ScanThread::~ScanThread() { endThreadBeforeDestruction(); }

bool ScanThread::startRun(KovraStreamer& streamer, InstrumentRun& instrumentRun, const ScanRequest& request) {
    streamer_ = &streamer;
    run_ = &instrumentRun;
    request_ = request;
    hostEvents_.open();
    if (Start()) return true;
    hostEvents_.close();
    return false;
}

void ScanThread::stopRun(KovraStreamer& streamer) {
    Stop();
    if (lastStopTimedOut()) streamer.abandonRunConnection();
    hostEvents_.close();
}

void ScanThread::Stop() {
    logMessage("ScanThread.Stop()");
    CThreadBase::Stop();
    logMessage("ScanThread.Stop() done");
}

void ScanThread::Run() {
    logsource::Scope source(logSource_);
    threadStartedEvent.set();
    logMessage("Entering ScanThread, starting sequence");

    // Read now: startRun set them before it started this thread.
    ScanRequest request = request_;
    request.gate = &hostEvents_;
    request.killEvent = &threadKillEvent;
    if (streamer_ != nullptr && run_ != nullptr) {
        // The result stays in the streamer's lastError.
        runAcquisition(*streamer_, *run_, request);
    }

    logMessage("Setting m_threadDoneEvent");
    setDoneEvent();
    logMessage("Leaving ScanThread");
    running.store(false);
}

}  // namespace kovra
