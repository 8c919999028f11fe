// AcquisitionWorker: starting and stopping its one thread.
#include <atomic>

#include "acquisition/acquisitionWorker.h"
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

AcquisitionWorker::AcquisitionWorker(const std::atomic<const char*>* logSource, Body body, void* bodyContext)
    : logSource_(logSource), body_(body), bodyContext_(bodyContext) {}

// No body goes on over members that are being destroyed.
AcquisitionWorker::~AcquisitionWorker() {
    if (thread_.joinable()) {
        killEvent_.set();
        thread_.join();
    }
}

void AcquisitionWorker::releaseToWaiters() { handoff_.fetch_add(1, std::memory_order_release); }

void AcquisitionWorker::acquireFromThread() const { (void)handoff_.load(std::memory_order_acquire); }

void AcquisitionWorker::reportDone() {
    releaseToWaiters();
    doneEvent_.set();
}

bool AcquisitionWorker::eventsValid() const {
    return startedEvent_.valid() && startFailedEvent_.valid() && killEvent_.valid() && doneEvent_.valid() &&
           finishedEvent_.valid();
}

bool AcquisitionWorker::isBusy() const {
    if (!threadCreated_.load()) {
        return false;
    }
    if (!finishedEvent_.isSet()) {
        return true;
    }
    acquireFromThread();
    return false;
}

bool AcquisitionWorker::waitUntilFinished(int timeoutMs, const platform::Event* cancel) const {
    if (!threadCreated_.load()) {
        return true;
    }
    const platform::Event* const ends[] = {&finishedEvent_, cancel};
    if (platform::waitForAnyEvent(ends, 2, timeoutMs) != 0) {
        return false;
    }
    acquireFromThread();
    return true;
}

bool AcquisitionWorker::start() {
    if (!eventsValid()) {
        logMessage("CThreadBase::Start() refused: its events could not be created");
        return false;
    }
    // The previous thread must have ended before a new one is created: two
    // bodies would share whatever the object works on. This comes before the
    // events are reset, so that a refused start leaves the old thread's kill
    // request standing.
    if (thread_.joinable()) {
        if (!finishedEvent_.wait(previousThreadFinishWaitMs)) {
            logMessage("CThreadBase::Start() refused: the previous thread is still running");
            return false;
        }
        thread_.join();
    }

    // The kill and done events of an earlier run no longer count.
    startedEvent_.reset();
    startFailedEvent_.reset();
    killEvent_.reset();
    doneEvent_.reset();
    finishedEvent_.reset();

    // Set before the thread exists, so that a body that ends at once clears it
    // after this, never before.
    running_.store(true);
    threadCreated_.store(true);
    if (!thread_.start(&AcquisitionWorker::threadEntry, this)) {
        running_.store(false);
        threadCreated_.store(false);
        finishedEvent_.set();  // no thread: nothing is left running
        logMessage("CThreadBase::Start() could not create the thread");
        return false;
    }

    // The started event wins over the others when several are set. A body that
    // ends without reporting itself running ends the wait as well.
    const platform::Event* const outcomes[] = {&startedEvent_, &startFailedEvent_, &finishedEvent_};
    if (platform::waitForAnyEvent(outcomes, 3, -1) != 0) {
        running_.store(false);
        return false;
    }
    return true;
}

void AcquisitionWorker::stop() {
    logMessage("ScanThread.Stop()");
    logMessage("CThreadBase::Stop()");
    stopTimedOut_.store(false);
    // The thread of the last start, whether it still runs or not: a stop after
    // the body ended by itself still sets the kill event (and finds done set).
    if (threadCreated_.load()) {
        logMessage("CThreadBase::Stop() setting m_threadKillEvent");
        killEvent_.reset();
        killEvent_.set();
        // A body that ended without setting the done event has ended all the
        // same: there is nothing left to wait for.
        const platform::Event* const ends[] = {&doneEvent_, &finishedEvent_};
        if (platform::waitForAnyEvent(ends, 2, threadStopWaitMs) >= 0) {
            acquireFromThread();
            // What follows the done event is the body's last step or two; once
            // it has returned, the thread is joined here rather than at the next
            // start, which may never come.
            if (thread_.joinable() && finishedEvent_.wait(bodyEndAfterDoneWaitMs)) {
                thread_.join();
            }
        } else {
            // There is no forced termination on POSIX (ret= 0, lastErr= ENOSYS):
            // the thread is left to end by itself, and start will not create
            // another one beside it.
            logMessage("CThreadBase::Stop() calling TerminateThread");
            const int result = thread_.refuseTermination();
            const int lastError = platform::lastSystemError();
            logMessage("CThreadBase::Stop() back from TerminateThread. ret= %d, lastErr= %d", result, lastError);
            running_.store(false);
            stopTimedOut_.store(true);
        }
    }
    logMessage("CThreadBase::Stop() exiting");
    logMessage("ScanThread.Stop() done");
}

int AcquisitionWorker::threadEntry(void* object) {
    auto* self = static_cast<AcquisitionWorker*>(object);
    // The thread is marked finished also when the host ends it inside its body
    // (a log callback that calls pthread_exit unwinds the stack through
    // here): stop and the next start must not wait for a thread that is gone.
    struct MarkFinished {
        AcquisitionWorker* object;
        ~MarkFinished() {
            object->running_.store(false);
            object->releaseToWaiters();
            // The last touch of the object on this thread.
            object->finishedEvent_.set();
        }
    } finished{self};
    platform::markCallingThreadAsWorker();
    if (!platform::raiseCallingThreadPriority()) {
        notePriorityNotRaised();
    }
    if (self->body_ != nullptr)
        self->body_(*self, self->bodyContext_);
    else
        self->runHandedOver();
    return 0;
}

}  // namespace kovra
