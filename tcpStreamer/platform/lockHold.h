#pragma once
// Scoped holds of the platform's locks. std::lock_guard and std::shared_lock
// carry no thread-safety annotations, so the analysis would not know that a
// lock is held under them; these do the same and say so.
#include "platform/threadSafety.h"

namespace kovra::platform {

// Holds lock exclusively from construction until unlock() or the end of the scope.
template <class LockType>
class SCOPED_CAPABILITY ExclusiveHold {
public:
    explicit ExclusiveHold(LockType& lock) ACQUIRE(lock) : lock_(&lock) { lock.lock(); }
    ~ExclusiveHold() RELEASE() {
        if (lock_ != nullptr) lock_->unlock();
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    // Releases the lock before the end of the scope.
    void unlock() RELEASE() {
        lock_->unlock();
        lock_ = nullptr;
    }

private:
    LockType* lock_;
};

// Holds lock shared (with other readers) until unlock() or the end of the scope.
template <class LockType>
class SCOPED_CAPABILITY SharedHold {
public:
    explicit SharedHold(LockType& lock) ACQUIRE_SHARED(lock) : lock_(&lock) { lock.lock_shared(); }
    ~SharedHold() RELEASE_GENERIC() {
        if (lock_ != nullptr) lock_->unlock_shared();
    }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

    void unlock() RELEASE_GENERIC() {
        lock_->unlock_shared();
        lock_ = nullptr;
    }

private:
    LockType* lock_;
};

}  // namespace kovra::platform
