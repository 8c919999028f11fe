#include "api/streamerRegistry.h"

#include <atomic>

namespace kovra {

namespace {
std::atomic<KovraStreamer*> streamer{nullptr};
}

// Constructed on first use and never destroyed: a host thread or a worker may
// still call in while the process runs its static destructors.
platform::Lock& commandLock() {
    static platform::Lock* lock = new platform::Lock;
    return *lock;
}

platform::ReadWriteLock& streamerLifetimeLock() {
    static platform::ReadWriteLock* lock = new platform::ReadWriteLock;
    return *lock;
}

KovraStreamer* currentStreamer() { return streamer.load(); }

void replaceStreamer(KovraStreamer* replacement) { streamer.store(replacement); }

}  // namespace kovra
