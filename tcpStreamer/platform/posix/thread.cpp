#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace kovra::platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t) && std::is_trivially_copyable_v<pthread_t>,
              "pthread_t must fit the neutral handle");

pthread_t toPthread(std::uintptr_t native) {
    pthread_t thread;
    std::memcpy(&thread, &native, sizeof thread);
    return thread;
}

std::uintptr_t fromPthread(pthread_t thread) {
    std::uintptr_t native = 0;
    std::memcpy(&native, &thread, sizeof thread);
    return native;
}

// The worker's priority stands for the top of the normal class, not for a
// real-time one: a real-time round-robin thread on a shared (virtual) machine
// wakes the threads it signals two to three times later than a normal one
// does, so the host would see its events later, not sooner. The strongest
// normal priority is the lowest nice value. Linux keeps a nice value per
// thread (addressed by its thread id); an unprivileged thread may go down to
// 20 - RLIMIT_NICE.
bool raiseNice() {
#if defined(__linux__)
    const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0) {
        return false;
    }
    if (::setpriority(PRIO_PROCESS, self, -20) == 0) {
        return true;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    const int floor = 20 - static_cast<int>(limit.rlim_cur > 40 ? 40 : limit.rlim_cur);
    return floor < current && ::setpriority(PRIO_PROCESS, self, floor) == 0;
#else
    return false;
#endif
}

}  // namespace

Thread::~Thread() { join(); }

bool Thread::start(Entry entry, void* argument) {
    if (joinable_ || entry == nullptr) {
        return false;
    }
    entry_ = entry;
    argument_ = argument;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &Thread::trampoline, this) != 0) {
        return false;
    }
    native_ = fromPthread(thread);
    joinable_ = true;
    return true;
}

void Thread::join() {
    if (!joinable_) {
        return;
    }
    pthread_join(toPthread(native_), nullptr);
    joinable_ = false;
    native_ = 0;
}

int Thread::refuseTermination() {
    errno = ENOSYS;
    return 0;
}

void* Thread::trampoline(void* self) {
    // entry_ and argument_ stay untouched until join(): start() refuses while
    // a thread is held.
    const Thread& thread = *static_cast<const Thread*>(self);
    thread.entry_(thread.argument_);
    return nullptr;
}

bool raiseCallingThreadPriority() {
    const int saved = errno;
    const bool raised = raiseNice();
    errno = saved;
    return raised;
}

}  // namespace kovra::platform
