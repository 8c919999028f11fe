#include "diagnostics/logCallback.h"

#include <atomic>
#include <thread>

#include "diagnostics/log.h"
#include "platform/lockHold.h"
#include "platform/readWriteLock.h"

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
};

// Deliveries running on this thread: one that a callback causes (it must not,
// but may) goes ahead while a setter waits, as the lock lets it.
thread_local int deliveriesOnThisThread = 0;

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
    s.settersWaiting.fetch_sub(1);
}

namespace logcallback {

bool installed() {
    return state().installed.load(std::memory_order_acquire);
}

bool deliver(const char* utf8Line) {
    CallbackState& s = state();
    if (deliveriesOnThisThread == 0) {
        while (s.settersWaiting.load() != 0) std::this_thread::yield();
    }
    platform::SharedHold shared(s.lock);
    if (s.callback == nullptr) {
        return false;
    }
    ++deliveriesOnThisThread;
    try {
        s.callback(s.context, utf8Line);
    } catch (...) {
        // A host's callback that throws must not take the worker thread (and
        // with it the host) down; the line is simply lost.
    }
    --deliveriesOnThisThread;
    return true;
}

}  // namespace logcallback
}  // namespace kovra
