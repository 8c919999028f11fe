/*
 * Implements Lock with a std::mutex that is built in place inside the object's raw storage.
 */
#include "platform/lock.h"

#include <mutex>
#include <new>

namespace kovra::platform {
namespace {

static_assert(sizeof(std::mutex) <= Lock::storageBytes && alignof(std::mutex) <= alignof(std::max_align_t),
              "std::mutex must fit the lock's storage");

std::mutex& mutexIn(unsigned char* storage) { return *std::launder(reinterpret_cast<std::mutex*>(storage)); }

}  // namespace

Lock::Lock() { new (storage_) std::mutex; }
// The storage is plain bytes, so the mutex's destructor has to be called by hand; the lock must
// not be held then.
Lock::~Lock() { mutexIn(storage_).~mutex(); }
void Lock::lock() { mutexIn(storage_).lock(); }
void Lock::unlock() { mutexIn(storage_).unlock(); }
bool Lock::try_lock() { return mutexIn(storage_).try_lock(); }

}  // namespace kovra::platform
