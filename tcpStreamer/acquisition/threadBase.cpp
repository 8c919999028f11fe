// CThreadBase: starting and stopping the one thread of a thread object.
#include <atomic>

#include "acquisition/scanThread.h"
#include "diagnostics/log.h"
#include "platform/systemError.h"

namespace kovra {
namespace {

// Where the system refuses a higher priority the thread runs at its normal
// one; saying so once per process is enough.
void notePriorityNotRaised() {
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true)) {
        logMessage("CThreadBase: thread priority could not be raised; the worker runs at normal priority");
    }
}

}  // namespace

CThreadBase::~CThreadBase() { endThreadBeforeDestruction(); }

void CThreadBase::endThreadBeforeDestruction() {
    if (threadHandle.joinable()) {
        threadKillEvent.set();
        threadHandle.join();
    }
}

void CThreadBase::releaseToWaiters() { handoff_.fetch_add(1, std::memory_order_release); }

void CThreadBase::acquireFromThread() const { (void)handoff_.load(std::memory_order_acquire); }

void CThreadBase::setDoneEvent() {
    releaseToWaiters();
    threadDoneEvent.set();
}

bool CThreadBase::eventsValid() const {
    return threadStartedEvent.valid() && threadStartFailedEvent.valid() && threadKillEvent.valid() &&
           threadDoneEvent.valid() && threadFinishedEvent_.valid();
}

bool CThreadBase::isBusy() const {
    if (!threadCreated_.load()) {
        return false;
    }
    if (!threadFinishedEvent_.isSet()) {
        return true;
    }
    acquireFromThread();
    return false;
}

bool CThreadBase::waitUntilFinished(int timeoutMs, const platform::Event* cancel) const {
    if (!threadCreated_.load()) {
        return true;
    }
    const platform::Event* const ends[] = {&threadFinishedEvent_, cancel};
    if (platform::waitForAnyEvent(ends, 2, timeoutMs) != 0) {
        return false;
    }
    acquireFromThread();
    return true;
}

bool CThreadBase::Start() {
    if (!eventsValid()) {
        logMessage("CThreadBase::Start() refused: its events could not be created");
        return false;
    }
    // The previous thread must have ended before a new one is created: two
    // bodies would share whatever the object works on. This comes before the
    // events are reset, so that a refused Start leaves the old thread's kill
    // request standing.
    if (threadHandle.joinable()) {
        if (!threadFinishedEvent_.wait(previousThreadFinishWaitMs)) {
            logMessage("CThreadBase::Start() refused: the previous thread is still running");
            return false;
        }
        threadHandle.join();
    }

    // The kill and done events of an earlier run no longer count.
    threadStartedEvent.reset();
    threadStartFailedEvent.reset();
    threadKillEvent.reset();
    threadDoneEvent.reset();
    threadFinishedEvent_.reset();

    // Set before the thread exists, so that a body that ends at once clears it
    // after this, never before.
    running.store(true);
    threadCreated_.store(true);
    if (!threadHandle.start(&CThreadBase::threadEntry, this)) {
        running.store(false);
        threadCreated_.store(false);
        threadFinishedEvent_.set();  // no thread: nothing is left running
        logMessage("CThreadBase::Start() could not create the thread");
        return false;
    }

    // The started event wins over the others when several are set. A body that
    // ends without reporting itself running ends the wait as well.
    const platform::Event* const outcomes[] = {&threadStartedEvent, &threadStartFailedEvent, &threadFinishedEvent_};
    if (platform::waitForAnyEvent(outcomes, 3, -1) != 0) {
        running.store(false);
        return false;
    }
    return true;
}

void CThreadBase::Stop() {
    logMessage("CThreadBase::Stop()");
    stopTimedOut_.store(false);
    // The thread of the last Start, whether it still runs or not: a Stop after
    // the body ended by itself still sets the kill event (and finds done set).
    if (threadCreated_.load()) {
        logMessage("CThreadBase::Stop() setting m_threadKillEvent");
        threadKillEvent.reset();
        threadKillEvent.set();
        // A body that ended without setting the done event has ended all the
        // same: there is nothing left to wait for.
        const platform::Event* const ends[] = {&threadDoneEvent, &threadFinishedEvent_};
        if (platform::waitForAnyEvent(ends, 2, threadStopWaitMs) >= 0) {
            acquireFromThread();
            // What follows the done event is the body's last step or two; once
            // it has returned, the thread is joined here rather than at the next
            // Start, which may never come.
            if (threadHandle.joinable() && threadFinishedEvent_.wait(bodyEndAfterDoneWaitMs)) {
                threadHandle.join();
            }
        } else {
            // There is no forced termination on POSIX (ret= 0, lastErr= ENOSYS):
            // the thread is left to end by itself, and Start will not create
            // another one beside it.
            logMessage("CThreadBase::Stop() calling TerminateThread");
            const int result = threadHandle.refuseTermination();
            const int lastError = platform::lastSystemError();
            logMessage("CThreadBase::Stop() back from TerminateThread. ret= %d, lastErr= %d", result, lastError);
            running.store(false);
            stopTimedOut_.store(true);
        }
    }
    logMessage("CThreadBase::Stop() exiting");
}

int CThreadBase::threadEntry(void* object) {
    auto* self = static_cast<CThreadBase*>(object);
    // The thread is marked finished also when the host ends it inside Run
    // (a log callback that calls pthread_exit unwinds the stack through
    // here): Stop and the next Start must not wait for a thread that is gone.
    struct MarkFinished {
        CThreadBase* object;
        ~MarkFinished() {
            object->running.store(false);
            object->releaseToWaiters();
            // The last touch of the object on this thread.
            object->threadFinishedEvent_.set();
        }
    } finished{self};
    platform::markCallingThreadAsWorker();
    if (!platform::raiseCallingThreadPriority()) {
        notePriorityNotRaised();
    }
    self->Run();
    return 0;
}

}  // namespace kovra
