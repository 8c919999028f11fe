#pragma once
// A lock that many readers may hold at once and one writer alone: for state
// that every log line or entry point reads and that changes rarely (the log
// callback and file, the streamer's lifetime). Held through the guards of
// platform/lockHold.h.
#include <shared_mutex>

#include "platform/threadSafety.h"

namespace kovra::platform {

class CAPABILITY("mutex") ReadWriteLock {
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }
    void lock_shared() ACQUIRE_SHARED() { lock_.lock_shared(); }
    void unlock_shared() RELEASE_SHARED() { lock_.unlock_shared(); }

private:
    std::shared_mutex lock_;
};

}  // namespace kovra::platform
