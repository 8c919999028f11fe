// ScanThread: the body of a background acquisition.
#include "acquisition/scanThread.h"

#include "acquisition/scanRequest.h"
#include "api/acquisitionParameters.h"
#include "diagnostics/log.h"
#include "instrument/kovraStreamer.h"

namespace kovra {

ScanThread::~ScanThread() {
    endThreadBeforeDestruction();
}

void ScanThread::Stop() {
    logMessage("ScanThread.Stop()");
    CThreadBase::Stop();
    logMessage("ScanThread.Stop() done");
}

void ScanThread::Run() {
    m_threadStartedEvent.set();
    logMessage("Entering ScanThread, starting sequence");

    // Read now: kovra_start stored them before it started this thread.
    const AcquisitionParameters& parameters = acquisitionParameters();
    ScanRequest request;
    request.scans = parameters.scans;
    request.points = parameters.points;
    request.gain = parameters.gain;
    request.skip = parameters.skipPoints;
    request.files = parameters.files;
    request.scanCompleteEvent = parameters.scanCompleteEvent;
    request.coaddCompleteEvent = parameters.coaddCompleteEvent;
    request.filesCompleteEvent = parameters.filesCompleteEvent;
    request.errorEvent = parameters.errorEvent;
    request.gate = &hostEvents;
    request.killEvent = &m_threadKillEvent;
    request.fileName = parameters.fileName;
    if (streamer != nullptr) {
        // The result stays in the streamer's lastError.
        streamer->startScan(request);
    }

    logMessage("Setting m_threadDoneEvent");
    setDoneEvent();
    logMessage("Leaving ScanThread");
    m_running.store(false);
}

}  // namespace kovra
