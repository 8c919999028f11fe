#include "diagnostics/logCallback.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "diagnostics/log.h"
#include "platform/lockHold.h"
#include "platform/readWriteLock.h"
#include "platform/threadExitUnwinding.h"

namespace kovra {
namespace {

struct CallbackState {
    platform::ReadWriteLock lock;
    LogCallback callback GUARDED_BY(lock) = nullptr;
    void* context GUARDED_BY(lock) = nullptr;
    std::atomic<bool> installed{false};
    // Setters waiting for the lock. While there is one, a new delivery waits
    // until it has passed: the lock may prefer readers (glibc's does), and
    // threads that log without pause would otherwise hold the setter off for
    // as long as they keep logging.
    std::atomic<int> settersWaiting{0};
    // Deliveries held back by a waiting setter sleep here, never spin: a
    // setter may wait for a slow callback, and the threads it holds back must
    // not occupy a processor meanwhile. The lock guards no data of its own; it
    // orders the setter's decrement and wake-up against the check of a
    // delivery that is about to sleep, so that no wake-up is lost.
    std::mutex setterGateLock;
    std::condition_variable setterGone;
};

// Deliveries running on this thread: one that a callback causes (it must not,
// but may) goes ahead while a setter waits, as the lock lets it.
thread_local int deliveriesOnThisThread = 0;
// Set once the host's callback has ended this thread (pthread_exit,
// pthread_cancel): what the thread logs while it unwinds is not handed to the
// callback again.
thread_local bool threadEndedByCallback = false;

// Never destroyed: a worker that is still logging while the process exits
// must not meet a destroyed lock.
CallbackState& state() {
    static CallbackState* instance = new CallbackState;
    return *instance;
}

}  // namespace

void setLogCallback(LogCallback callback, void* context) {
    CallbackState& s = state();
    s.settersWaiting.fetch_add(1);
    {
        platform::ExclusiveHold exclusive(s.lock);
        s.callback = callback;
        s.context = context;
        s.installed.store(callback != nullptr, std::memory_order_release);
    }
    {
        std::lock_guard<std::mutex> gate(s.setterGateLock);
        s.settersWaiting.fetch_sub(1);
    }
    s.setterGone.notify_all();
}

namespace logcallback {

bool installed() { return state().installed.load(std::memory_order_acquire); }

KOVRA_CATCHES_THREAD_EXIT bool deliver(const char* utf8Line) {
    CallbackState& s = state();
    if (threadEndedByCallback) return true;  // the line is dropped
    if (deliveriesOnThisThread == 0 && s.settersWaiting.load() != 0) {
        std::unique_lock<std::mutex> gate(s.setterGateLock);
        s.setterGone.wait(gate, [&] { return s.settersWaiting.load() == 0; });
    }
    platform::SharedHold shared(s.lock);
    if (s.callback == nullptr) {
        return false;
    }
    ++deliveriesOnThisThread;
    try {
        s.callback(s.context, utf8Line);
    }
    // The callback ended this thread: let it end. The shared hold is released
    // on the way out, so a setter is not held up by a thread that is gone.
    KOVRA_LET_THREAD_EXIT_PASS_AFTER((threadEndedByCallback = true, --deliveriesOnThisThread))
    catch (...) {
        // A host's callback that throws must not take the worker thread (and
        // with it the host) down; the line is simply lost.
    }
    --deliveriesOnThisThread;
    return true;
}

}  // namespace logcallback
}  // namespace kovra
