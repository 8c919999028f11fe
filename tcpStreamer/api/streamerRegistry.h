#pragma once
// The process-wide streamer pointer and the two locks that let host threads
// call the entry points at the same time:
//  - the command lock serialises everything that talks over the connection
//    (connect, commands, reboot, disconnect), so two replies never mix;
//  - the lifetime lock is held shared by every call that uses the streamer and
//    exclusive only while it is created or deleted, so no call can use a
//    streamer that a reboot deletes.
// The acquisition worker takes neither: it runs on a streamer that cannot be
// deleted while it runs (a reboot is refused during an acquisition).
// Lock order: command lock, then lifetime lock.
#include "instrument/kovraStreamer.h"
#include "platform/lock.h"
#include "platform/lockHold.h"
#include "platform/readWriteLock.h"
#include "platform/threadSafety.h"

namespace kovra {

platform::Lock& commandLock();
platform::ReadWriteLock& streamerLifetimeLock();

// The streamer, or null. Read it while holding the lifetime lock (shared).
KovraStreamer* currentStreamer();
// Only under the command lock and the lifetime lock held exclusive.
void replaceStreamer(KovraStreamer* streamer) REQUIRES(commandLock(), streamerLifetimeLock());

// A shared hold on the lifetime lock and the streamer it protects.
class SCOPED_CAPABILITY StreamerUse {
public:
    StreamerUse() ACQUIRE_SHARED(streamerLifetimeLock())
        : hold_(streamerLifetimeLock()), streamer_(currentStreamer()) {}
    ~StreamerUse() RELEASE_GENERIC() {}
    KovraStreamer* get() const { return streamer_; }
    KovraStreamer* operator->() const { return streamer_; }
    explicit operator bool() const { return streamer_ != nullptr; }
    void release() RELEASE_GENERIC() {
        hold_.unlock();
        streamer_ = nullptr;
    }

private:
    platform::SharedHold<platform::ReadWriteLock> hold_;
    KovraStreamer* streamer_;
};

}  // namespace kovra
