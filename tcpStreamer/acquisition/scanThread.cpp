// ScanThread: the body of a background acquisition.
#include "acquisition/scanThread.h"

#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "diagnostics/log.h"
#include "diagnostics/logSource.h"
#include "instrument/kovraStreamer.h"

namespace kovra {

ScanThread::~ScanThread() { endThreadBeforeDestruction(); }

void ScanThread::Stop() {
    logMessage("ScanThread.Stop()");
    CThreadBase::Stop();
    logMessage("ScanThread.Stop() done");
}

void ScanThread::Run() {
    logsource::Scope source(logSource);
    threadStartedEvent.set();
    logMessage("Entering ScanThread, starting sequence");

    // Read now: kovra_start set it before it started this thread.
    ScanRequest run = request;
    run.gate = &hostEvents;
    run.killEvent = &threadKillEvent;
    if (streamer != nullptr) {
        // The result stays in the streamer's lastError.
        runAcquisition(*streamer, run);
    }

    logMessage("Setting m_threadDoneEvent");
    setDoneEvent();
    logMessage("Leaving ScanThread");
    running.store(false);
}

}  // namespace kovra
