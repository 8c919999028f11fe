// The process-wide ScanThread: created by the first kovra_start, never deleted
// (a worker may still run on it while the process exits).
#include <atomic>
#include <new>

#include "acquisition/scanThread.h"
#include "platform/libraryPin.h"
#include "platform/lock.h"
#include "platform/lockHold.h"

namespace kovra {
namespace {

std::atomic<ScanThread*> instance{nullptr};
// Serialises the creation. Built on first use, thread-safely, and never
// destroyed, like the thread it guards.
platform::Lock& creationLock() {
    static platform::Lock* lock = new platform::Lock;
    return *lock;
}

}  // namespace

ScanThread* existingScanThread() { return instance.load(); }

ScanThread* scanThreadCreatingIt() {
    if (ScanThread* existing = instance.load()) {
        return existing;
    }
    platform::ExclusiveHold guard(creationLock());
    if (ScanThread* existing = instance.load()) {
        return existing;
    }
    // Once a worker may exist the library must stay mapped until the process ends.
    platform::pinLibraryInMemory();
    auto* created = new (std::nothrow) ScanThread;
    if (created != nullptr && !created->eventsValid()) {
        // Out of descriptors: not worth keeping; the next start tries afresh.
        delete created;
        created = nullptr;
    }
    instance.store(created);
    return created;
}

}  // namespace kovra
