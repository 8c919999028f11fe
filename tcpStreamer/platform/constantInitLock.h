#pragma once
// A lock that is constant-initialised, for objects that must be usable before
// any constructor runs. std::mutex is not constexpr where the thread library
// initialises its mutexes at run time (MinGW-w64's winpthreads). It guards a
// few dozen bytes at a time, so spinning with a yield is enough.
#include <atomic>
#include <thread>

#include "platform/threadSafety.h"

namespace kovra::platform {

class CAPABILITY("mutex") ConstantInitLock {
public:
    constexpr ConstantInitLock() = default;
    ConstantInitLock(const ConstantInitLock&) = delete;
    ConstantInitLock& operator=(const ConstantInitLock&) = delete;

    void lock() ACQUIRE() {
        while (held_.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    bool try_lock() TRY_ACQUIRE(true) { return !held_.test_and_set(std::memory_order_acquire); }
    void unlock() RELEASE() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_{};
};

}  // namespace kovra::platform
