#pragma once
// A plain mutual-exclusion lock (a critical section on Windows), used with
// std::lock_guard / std::unique_lock so that it is always released.
#include <mutex>

namespace kovra::platform {

class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

}  // namespace kovra::platform
