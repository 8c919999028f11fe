#include "platform/posix/quietWrite.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovra::platform::posix {
namespace {

// Holds SIGPIPE back on the calling thread while it lives. A SIGPIPE that
// becomes pending meanwhile, and was not pending before, is taken off the
// thread before the old mask comes back; the host never sees it.
class SigpipeHeldBack {
public:
    SigpipeHeldBack() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        held_ = pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_) == 0;
        if (!held_) return;
        sigset_t pending;
        sigemptyset(&pending);
        pendingBefore_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeldBack() {
        if (!held_) return;
        if (raised_ && !pendingBefore_) {
            const timespec noWait{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &noWait) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

    // The write failed with EPIPE: the system raised SIGPIPE for it.
    void noteRaised() { raised_ = true; }

private:
    sigset_t pipeOnly_{};
    sigset_t previous_{};
    bool held_ = false;
    bool pendingBefore_ = false;
    bool raised_ = false;
};

// A zero-time check: does the descriptor take a write now?
bool writableNow(int descriptor) {
    pollfd check{descriptor, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&check, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (check.revents & POLLOUT) != 0 && (check.revents & (POLLERR | POLLNVAL)) == 0;
}

}  // namespace

void writeQuietly(int descriptor, const char* text, bool onlyWhatFitsNow) {
    if (text == nullptr) return;
    const int saved = errno;
    std::size_t left = std::strlen(text);
    SigpipeHeldBack held;
    while (left > 0) {
        if (onlyWhatFitsNow && !writableNow(descriptor)) break;
        const ssize_t written = ::write(descriptor, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EPIPE) held.noteRaised();
        if (written <= 0) break;  // errors of these lines are not reported
        text += written;
        left -= static_cast<std::size_t>(written);
    }
    errno = saved;
}

}  // namespace kovra::platform::posix
