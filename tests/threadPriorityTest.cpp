// The worker's raised priority stays inside the normal scheduling class: a
// real-time policy would make the host's events arrive later on a shared
// machine (see platform/posix/thread.cpp). Each case runs in a thread of its
// own, so the test program's main thread keeps its priority.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/thread.h"

namespace {

struct RaisedThread {
    bool raised = false;
    int policy = -1;
    int niceAfter = 0;
    int errnoAfter = 0;
};

RaisedThread raiseInAThreadOfItsOwn() {
    RaisedThread seen;
    std::thread thread([&seen] {
        const auto self = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 1234;
        seen.raised = kovra::platform::raiseCallingThreadPriority();
        seen.errnoAfter = errno;
        seen.policy = ::sched_getscheduler(0);
        seen.niceAfter = ::getpriority(PRIO_PROCESS, self);
    });
    thread.join();
    return seen;
}

// Whether this process may give a thread the nice value at all (privilege or
// RLIMIT_NICE), asked of the system itself in a scratch thread.
bool systemGrantsNice(int value) {
    bool granted = false;
    std::thread scratch(
        [&] { granted = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), value) == 0; });
    scratch.join();
    return granted;
}

TEST(ThreadPriority, StaysInTheNormalClassEvenWhenRealTimeWouldBeGranted) {
    const RaisedThread seen = raiseInAThreadOfItsOwn();
    EXPECT_EQ(seen.policy, SCHED_OTHER);
    EXPECT_EQ(seen.errnoAfter, 1234) << "the raise must leave errno as it was";
}

TEST(ThreadPriority, TakesTheLowestNiceValueTheLimitsAllow) {
    if (!systemGrantsNice(-20)) GTEST_SKIP() << "neither the privilege nor RLIMIT_NICE allows nice -20 here";
    const RaisedThread seen = raiseInAThreadOfItsOwn();
    EXPECT_TRUE(seen.raised);
    EXPECT_EQ(seen.niceAfter, -20);
}

TEST(ThreadPriority, OnlyTheCallingThreadIsRaised) {
    const int mainBefore = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    raiseInAThreadOfItsOwn();
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), mainBefore);
}

}  // namespace
