#pragma once
// A plain mutual-exclusion lock (a critical section on Windows, a mutex on
// POSIX). Held through the guards of platform/lockHold.h, so that it is always
// released and the thread-safety analysis sees who holds it.
#include <cstddef>

#include "platform/threadSafety.h"

namespace kovra::platform {

class CAPABILITY("mutex") Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock() ACQUIRE();
    void unlock() RELEASE();
    bool try_lock() TRY_ACQUIRE(true);

    // Room for the system's lock object (CRITICAL_SECTION, pthread_mutex_t);
    // each backend checks that its object fits.
    static constexpr std::size_t storageBytes = 64;

private:
    alignas(alignof(std::max_align_t)) unsigned char storage_[storageBytes];
};

}  // namespace kovra::platform
