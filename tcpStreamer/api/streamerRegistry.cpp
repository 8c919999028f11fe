#include "api/streamerRegistry.h"

#include <atomic>

namespace kovra {

namespace {
std::atomic<KovraStreamer*> streamer{nullptr};
}

// Constructed on first use and never destroyed: a host thread or a worker may
// still call in while the process runs its static destructors.
std::mutex& commandLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::shared_mutex& streamerLifetimeLock() {
    static std::shared_mutex* lock = new std::shared_mutex;
    return *lock;
}

KovraStreamer* currentStreamer() { return streamer.load(); }

void replaceStreamer(KovraStreamer* replacement) { streamer.store(replacement); }

void discardStreamer() {
    std::lock_guard<std::mutex> commands(commandLock());
    std::unique_lock<std::shared_mutex> exclusive(streamerLifetimeLock());
    KovraStreamer* discarded = currentStreamer();
    replaceStreamer(nullptr);
    exclusive.unlock();
    delete discarded;
}

}  // namespace kovra
