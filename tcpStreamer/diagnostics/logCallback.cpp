#include "diagnostics/logCallback.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "diagnostics/log.h"

namespace kovra {
namespace {

struct CallbackState {
    std::shared_mutex lock;
    LogCallback callback = nullptr;
    void* context = nullptr;
    std::atomic<bool> installed{false};
};

// Never destroyed: a worker that is still logging while the process exits
// must not meet a destroyed lock.
CallbackState& state() {
    static CallbackState* instance = new CallbackState;
    return *instance;
}

}  // namespace

void setLogCallback(LogCallback callback, void* context) {
    CallbackState& s = state();
    std::unique_lock<std::shared_mutex> exclusive(s.lock);
    s.callback = callback;
    s.context = context;
    s.installed.store(callback != nullptr, std::memory_order_release);
}

namespace logcallback {

bool installed() {
    return state().installed.load(std::memory_order_acquire);
}

bool deliver(const char* utf8Line) {
    CallbackState& s = state();
    std::shared_lock<std::shared_mutex> shared(s.lock);
    if (s.callback == nullptr) {
        return false;
    }
    try {
        s.callback(s.context, utf8Line);
    } catch (...) {
        // A host's callback that throws must not take the worker thread (and
        // with it the host) down; the line is simply lost.
    }
    return true;
}

}  // namespace logcallback
}  // namespace kovra
