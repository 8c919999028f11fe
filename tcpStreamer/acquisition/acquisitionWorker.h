#pragma once
// AcquisitionWorker: an instrument's worker thread, which runs its background
// acquisitions one at a time.
//
// The instrument hands it a run (startRun): it creates the thread and waits
// until the thread reports itself running. stopRun sets the kill event and
// waits up to 5000 ms for the done event. POSIX cannot end a thread by force,
// so a thread that has not finished by then is left to end by itself: its run
// loses its connection, so that its reads fail at once, and the object is not
// freed under it (lastStopTimedOut() tells the instrument). Never two threads
// at once: a start first waits for the previous thread to finish, and refuses
// when it does not.
//
// Its log lines keep the texts that log readers know: "CThreadBase::" for the
// thread's start and stop, "ScanThread" for the run.
#include <atomic>

#include "acquisition/hostEventGate.h"
#include "acquisition/scanRequest.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace kovra {

class KovraStreamer;
struct InstrumentRun;

constexpr int threadStopWaitMs = 5000;            // stop's wait for the done event
constexpr int previousThreadFinishWaitMs = 5000;  // start's wait for the last thread to end
constexpr int bodyEndAfterDoneWaitMs = 1000;      // stop: from the done event to the end of the body

class AcquisitionWorker {
public:
    // What a thread runs in place of the acquisition, for the tests of the
    // thread's own rules: it reports itself running and done (or not) and
    // watches the kill request through the worker's methods.
    using Body = void (*)(AcquisitionWorker& worker, void* context);

    // logSource: the label of the instrument's log lines, which the thread's
    // lines carry too (null: none). body: null for the acquisition.
    explicit AcquisitionWorker(const std::atomic<const char*>* logSource = nullptr, Body body = nullptr,
                               void* bodyContext = nullptr);
    // Sets the kill event and waits for a running thread first.
    ~AcquisitionWorker();
    AcquisitionWorker(const AcquisitionWorker&) = delete;
    AcquisitionWorker& operator=(const AcquisitionWorker&) = delete;

    // One run of the acquisition loop: request, complete but for its gate and
    // kill event (the thread's own), over streamer in instrumentRun. Opens the
    // host event gate and starts the thread: start's result; a failed start
    // closes the gate again.
    bool startRun(KovraStreamer& streamer, InstrumentRun& instrumentRun, const ScanRequest& request);
    // stop; a run that has not ended in time then loses its connection
    // (streamer's abandonRunConnection), so that its reads fail at once (it
    // closes the socket itself when it ends); last, the gate is closed: no
    // host event of the run is set once this returns.
    void stopRun(KovraStreamer& streamer);

    // true when the thread has been created and reports itself running; false
    // when the previous thread is still running 5000 ms on, when the thread
    // cannot be created, or when it ended or the start-failed event was set
    // before it reported itself running. Without a run handed over, the
    // thread runs only its log lines and events (or the body it was given).
    bool start();
    // Kill request, then up to 5000 ms of waiting for the done event. A thread
    // that set it is joined as soon as its body has returned (at most 1000 ms
    // more), so that no ended thread is left unjoined.
    void stop();

    // true while a thread created by start has not finished its body, a thread
    // that a timed-out stop left behind included.
    bool isBusy() const;
    // true from a successful start until the body ends (or a stop gives up on it).
    bool running() const { return running_.load(); }
    // true once no thread of this object is running any more (at once when
    // none was ever started); false when timeoutMs passed first, or cancel
    // (when given) was set first.
    bool waitUntilFinished(int timeoutMs, const platform::Event* cancel = nullptr) const;
    // true when the last stop found no done event within its 5000 ms.
    bool lastStopTimedOut() const { return stopTimedOut_.load(); }
    // false when an event could not be created (no descriptors left); such an
    // object refuses every start.
    bool eventsValid() const;

    // For the thread's body: it reports itself running, watches the kill
    // request and reports itself done.
    void reportRunning() { startedEvent_.set(); }
    const platform::Event& killEvent() const { return killEvent_; }
    // Sets the done event, so that everything the thread did before is
    // visible to whoever sees the event set. An event is a system object, and
    // the language (and a race detector) do not count a wait on it as
    // synchronisation; an atomic release before the set, and an acquire after
    // every wait that saw it, make it one.
    void reportDone();
    bool doneReported() const { return doneEvent_.isSet(); }

private:
    // Every thread of this object starts here: it raises its own priority, runs
    // the body and then marks the thread finished.
    static int threadEntry(void* object);
    // The acquisition's body: one run with what startRun handed over.
    void runHandedOver();
    void releaseToWaiters();
    void acquireFromThread() const;

    platform::Thread thread_;
    platform::Event startedEvent_;
    platform::Event startFailedEvent_;
    platform::Event killEvent_;
    platform::Event doneEvent_;
    // Set by threadEntry once the body has returned, reset by start: unlike the
    // done event, no body can forget it, and start's reset of the other events
    // does not hide a thread that is still running.
    platform::Event finishedEvent_;
    std::atomic<bool> running_{false};
    std::atomic<bool> threadCreated_{false};  // thread_ holds a thread of the last start
    std::atomic<bool> stopTimedOut_{false};
    std::atomic<unsigned> handoff_{0};

    // The host events of a run are set through this gate: open from startRun
    // to stopRun.
    HostEventGate hostEvents_;
    // Written by startRun before the thread starts, read once by the thread
    // when the run begins.
    KovraStreamer* streamer_ = nullptr;
    InstrumentRun* run_ = nullptr;
    ScanRequest request_;
    const std::atomic<const char*>* const logSource_;
    const Body body_;
    void* const bodyContext_;
};

}  // namespace kovra
