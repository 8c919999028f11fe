// The acquisition loop's frame: start of a run, one pass, the read stage and
// the end of a run. The steps of the states are in scanSteps.cpp.
#include "acquisition/scanRun.h"

#include <cstdio>
#include <cstring>

#include "acquisition/hostEventGate.h"
#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/kovraStreamer.h"
#include "platform/event.h"
#include "platform/hostEvent.h"
#include "transport/socketPort.h"

namespace kovra {

int runAcquisition(KovraStreamer& streamer, const ScanRequest& request) {
    ScanRun run(streamer, streamer.workArea(), request);
    return run.run();
}

ScanRun::ScanRun(KovraStreamer& streamer, AcquisitionWorkArea& work, const ScanRequest& request)
    : streamer_(streamer),
      work_(work),
      request_(request),
      slots_(request.slots != nullptr ? *request.slots : defaultResultSlots()),
      processing_(request.processing != nullptr ? *request.processing : defaultProcessingState()),
      writer_(request.fileName, 0, 1) {
    if (request_.scans < 1) request_.scans = 1;
    writer_.stageIn(work_.fileValues);
}

ScanRun::~ScanRun() {
    // Reached with the run still going only when the host ended this thread
    // under it (a log callback that exits the thread): the run ends as a
    // failed one does, so its connection and file are not left behind.
    if (streaming_) {
        endedOnError_ = true;
        end();
    }
}

int ScanRun::run() {
    const int started = begin();
    if (started != 0) return started;
    streaming_ = true;
    while (state_ != ScanState::finished) pass();
    end();
    return streamer_.getLastErrorCode();
}

bool ScanRun::killed() const { return request_.killEvent != nullptr && request_.killEvent->isSet(); }

void ScanRun::fire(void* hostEvent) {
    if (request_.gate != nullptr)
        request_.gate->fire(hostEvent);
    else
        platform::setHostEventHandle(hostEvent);
}

void ScanRun::fail(int code, int systemError) {
    streamer_.setLastError(code, systemError);
    state_ = ScanState::handlingError;
}

bool ScanRun::sendStart() {
    const int sent = streamer_.socketPort().sendText(socket_, startCommand_);
    if (sent >= 0) {
        // The instrument cannot send before it is asked: the dead-man clock
        // starts with the request, so a long scan delay never counts toward it.
        lastDataTime_ = streamer_.socketPort().nowMs();
        return true;
    }
    const int systemError = streamer_.socketPort().lastError();
    logMessage("KovraStreamer could not write to data socket: error %d", sent);
    streamer_.setLastError(KovraStreamer::socketLibraryCode(sent), systemError);
    return false;
}

int ScanRun::begin() {
    streamer_.clearRunEnding();
    const int connected = streamer_.connect(request_.killEvent);
    if (connected == connectCancelled) {
        // Killed while connecting: not an instrument error, nothing to report.
        logMessageW(L"KovraStreamer: Got kill event");
        return streamer_.getLastErrorCode();
    }
    if (connected != 0) {
        logMessage("KovraStreamer could connect to data socket: error %d", connected);
        // A host that waits on its events must learn that this run is over,
        // and one that restarts on the event is let in once it has ended.
        streamer_.markRunEnding();
        fire(request_.errorEvent);
        return connected;
    }
    socket_ = streamer_.socket();
    streamer_.beginRunConnection(socket_);

    if (fileNamed()) writer_.open(request_.fileName);

    SocketPort& port = streamer_.socketPort();
    port.receive(socket_, reinterpret_cast<char*>(work_.streamBuffer), readChunk);

    streamer_.setInterferogramLimit(request_.interferograms);
    std::snprintf(startCommand_, sizeof startCommand_, "start %d %d %d %d", request_.scans, request_.points,
                  request_.gain, request_.skip);
    logMessage("KovraStreamer: startScan %s", startCommand_);
    if (!sendStart()) {
        closeDataFile();
        streamer_.markRunEnding();
        fire(request_.errorEvent);
        const int code = streamer_.getLastErrorCode();
        streamer_.endRunConnection(true);
        return code;
    }

    std::memset(work_.streamBuffer, 0, sizeof work_.streamBuffer);
    interferogramCount_ = 0;
    state_ = ScanState::lookingForHeader;
    frameStart_ = 0;
    bytesInBuffer_ = 0;
    search_.restart();
    work_.scanCount.store(0);
    work_.interferogramNumber = 0;
    logMessageW(L"KovraStreamer: kovra is ready...streaming data");
    streamer_.setLastError(errorNone);
    lastDataTime_ = port.nowMs();
    return 0;
}

void ScanRun::pass() {
    if (bytesInBuffer_ >= overflowMark) {
        logMessageW(L"KovraStreamer: buffer overflow");
        bytesInBuffer_ = 0;
        search_.restart();
        unexamined_ = false;
        state_ = ScanState::lookingForHeader;
    }
    if (state_ == ScanState::restartingScan) {
        logMessageW(L"KovraStreamer: startScan");
        if (!sendStart()) {
            state_ = ScanState::handlingError;
            return;
        }
        state_ = ScanState::lookingForHeader;
    }
    if ((state_ == ScanState::lookingForHeader || state_ == ScanState::readingPayload) && !readStage()) return;
    step();
}

bool ScanRun::readStage() {
    // The kill event is looked at before the read, in the same system call as
    // the receive's readiness check: the loop reads up to a thousand times
    // per frame.
    SocketPort& port = streamer_.socketPort();
    bool killedNow = false;
    const int got = port.receiveUnlessSet(socket_, reinterpret_cast<char*>(work_.streamBuffer) + bytesInBuffer_,
                                          readChunk, request_.killEvent, killedNow);
    if (killedNow) {
        logMessageW(L"KovraStreamer: Got kill event");
        state_ = ScanState::finished;
        return false;
    }
    if (got != 0)
        logMessageW(L"KovraStreamer: read %d of %d bytes to location %d", got, work_.payloadBytes,
                    static_cast<int>(bytesInBuffer_));
    if (got == 0) {
        // Bytes left behind the last frame are examined without waiting for
        // more: the instrument sends nothing further until it is asked.
        if (unexamined_ && state_ == ScanState::lookingForHeader) return true;
        const std::int64_t idleMs = port.nowMs() - lastDataTime_;
        if (idleMs > deadmanTimeoutMs) {
            fail(errorDeadman, 0);
        } else {
            // Nothing can happen before bytes arrive, the kill event is set
            // (a kovra_stop; an abandoned connection reads as readable too)
            // or the dead-man time has passed: one wait for the first of them,
            // not a wake-up every few milliseconds, so that a silent
            // instrument costs the host next to no processor time.
            port.waitReadable(socket_, static_cast<int>(deadmanTimeoutMs - idleMs + 1), request_.killEvent);
        }
        return false;
    }
    if (got < 0) {
        const int systemError = port.lastError();
        logMessageW(L"KovraStreamer: error reading socket while waiting for data: %d", got);
        fail(KovraStreamer::socketLibraryCode(got), systemError);
        return true;
    }
    bytesInBuffer_ += static_cast<std::uint32_t>(got);
    lastDataTime_ = port.nowMs();
    return true;
}

void ScanRun::end() {
    streaming_ = false;
    streamer_.socketPort().sendText(socket_, "stop");
    closeDataFile();
    reportUnsaved();
    // A run that failed leaves no connection behind: the next one connects
    // afresh instead of failing on a dead socket.
    streamer_.endRunConnection(endedOnError_);
}

}  // namespace kovra
