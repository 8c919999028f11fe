#pragma once
// A plain mutual-exclusion lock (a critical section on Windows, a mutex on
// POSIX), used with std::lock_guard / std::unique_lock so that it is always
// released.
#include <cstddef>

namespace kovra::platform {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock();
    void unlock();
    bool try_lock();

    // Room for the system's lock object (CRITICAL_SECTION, pthread_mutex_t);
    // each backend checks that its object fits.
    static constexpr std::size_t storageBytes = 64;

private:
    alignas(alignof(std::max_align_t)) unsigned char storage_[storageBytes];
};

}  // namespace kovra::platform
