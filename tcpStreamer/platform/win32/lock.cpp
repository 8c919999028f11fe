#include "platform/lock.h"

#include <windows.h>

#include <new>

namespace kovra::platform {
namespace {

static_assert(sizeof(CRITICAL_SECTION) <= Lock::storageBytes && alignof(CRITICAL_SECTION) <= alignof(std::max_align_t),
              "CRITICAL_SECTION must fit the lock's storage");

CRITICAL_SECTION* sectionIn(unsigned char* storage) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

}  // namespace

// Cannot fail from Windows Vista on: the section's event is made on demand.
Lock::Lock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
Lock::~Lock() { DeleteCriticalSection(sectionIn(storage_)); }
void Lock::lock() { EnterCriticalSection(sectionIn(storage_)); }
void Lock::unlock() { LeaveCriticalSection(sectionIn(storage_)); }
bool Lock::try_lock() { return TryEnterCriticalSection(sectionIn(storage_)) != 0; }

}  // namespace kovra::platform
