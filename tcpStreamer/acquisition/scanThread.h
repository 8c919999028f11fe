#pragma once
// The worker thread of a background acquisition.
//
// CThreadBase owns one thread and the events that start and stop it: Start
// creates the thread and waits until it reports itself running; Stop sets the
// kill event and waits up to 5000 ms for the done event. POSIX cannot end a
// thread by force, so a thread that has not finished by then is left to end by
// itself; lastStopTimedOut() tells the caller, who must then take the thread's
// resources away from it (its connection). Never two threads at once: Start
// first waits for the previous thread to finish, and refuses when it does not.
//
// ScanThread runs the acquisition loop once per Start with the request that
// kovra_start handed it. The library creates one and never deletes it.
#include <atomic>

#include "acquisition/hostEventGate.h"
#include "acquisition/scanRequest.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace kovra {

class KovraStreamer;

constexpr int threadStopWaitMs = 5000;            // Stop's wait for the done event
constexpr int previousThreadFinishWaitMs = 5000;  // Start's wait for the last thread to end
constexpr int bodyEndAfterDoneWaitMs = 1000;      // Stop: from the done event to the end of the body

class CThreadBase {
public:
    CThreadBase() = default;
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // true when the thread has been created and reports itself running; false
    // when the previous thread is still running 5000 ms on, when the thread
    // cannot be created, or when it ended or the start-failed event was set
    // before it reported itself running.
    virtual bool Start();
    // Kill request, then up to 5000 ms of waiting for the done event. A thread
    // that set it is joined as soon as its body has returned (at most 1000 ms
    // more), so that no ended thread is left unjoined.
    virtual void Stop();
    // The thread body, run through threadEntry.
    virtual void Run() = 0;

    // true while a thread created by Start has not finished its body, a thread
    // that a timed-out Stop left behind included.
    bool isBusy() const;
    // true once no thread of this object is running any more (at once when
    // none was ever started); false when timeoutMs passed first, or cancel
    // (when given) was set first.
    bool waitUntilFinished(int timeoutMs, const platform::Event* cancel = nullptr) const;
    // true when the last Stop found no done event within its 5000 ms.
    bool lastStopTimedOut() const { return stopTimedOut_.load(); }
    // false when an event could not be created (no descriptors left); such an
    // object refuses every Start.
    bool eventsValid() const;

    platform::Thread threadHandle;
    platform::Event threadStartedEvent;
    platform::Event threadStartFailedEvent;
    platform::Event threadKillEvent;
    platform::Event threadDoneEvent;
    std::atomic<bool> running{false};

protected:
    // Never deleted through a base pointer. Waits for a running thread first.
    ~CThreadBase();
    // Sets threadDoneEvent, so that everything the thread did before is
    // visible to whoever sees the event set. An event is a system object, and
    // the language (and a race detector) do not count a wait on it as
    // synchronisation; an atomic release before the set, and an acquire after
    // every wait that saw it, make it one.
    void setDoneEvent();
    // Sets the kill event and waits until the thread has ended. A derived
    // class's destructor calls it first, so that no Run goes on over members
    // that are being destroyed.
    void endThreadBeforeDestruction();
    // Every thread of this object starts here: it raises its own priority, runs
    // Run (the derived body) and then marks the thread finished.
    static int threadEntry(void* object);

private:
    void releaseToWaiters();
    void acquireFromThread() const;

    // Set by threadEntry once Run has returned, reset by Start: unlike the done
    // event, no body can forget it, and Start's reset of the other events does
    // not hide a thread that is still running.
    platform::Event threadFinishedEvent_;
    std::atomic<bool> threadCreated_{false};  // threadHandle holds a thread of the last Start
    std::atomic<bool> stopTimedOut_{false};
    std::atomic<unsigned> handoff_{0};
};

class ScanThread final : public CThreadBase {
public:
    ScanThread() = default;
    ~ScanThread();

    // The base's Stop between "ScanThread.Stop()" and "ScanThread.Stop() done".
    void Stop() override;
    // One run of the acquisition loop with request.
    void Run() override;

    // The host events of a run are set through this gate: kovra_start opens it
    // before Start, kovra_stop closes it after Stop.
    HostEventGate hostEvents;
    // The streamer the run works on; set by kovra_start before Start. Null:
    // the run does nothing but its log lines and events.
    KovraStreamer* streamer = nullptr;
    // What the run acquires; set by kovra_start before Start and read once when
    // the run begins. Its gate and kill event are replaced by this thread's own.
    ScanRequest request;
    // The label of the instrument's log lines, which the thread's lines carry
    // too; set once when the instrument creates the thread.
    const std::atomic<const char*>* logSource = nullptr;
};

// The default instrument's ScanThread, or null before its first kovra_start.
ScanThread* existingScanThread();
// The default instrument's ScanThread, created at the first call (and the
// library pinned in memory with it); null when it could not be created, in
// which case a later call tries again.
ScanThread* scanThreadCreatingIt();

}  // namespace kovra
