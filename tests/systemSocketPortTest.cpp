// The system socket port: its pauses and clock, and that it reaches the real
// socket layer.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include "platform/event.h"
#include "transport/socketPort.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The cast cuts off fractions (199.9 ms counts as 199), so a lower bound of 200 holds only if the
// full time has passed.
long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST(SystemSocketPort, PauseWithoutCancelLastsItsTime) {
    kovra::SocketPort& port = kovra::systemSocketPort();
    const auto start = Clock::now();
    const std::int64_t before = port.nowMs();
    // The result tells whether the pause was cancelled: false means that it ran out. Both the
    // steady clock and the port's own clock must have moved on by the full time.
    EXPECT_FALSE(port.pause(200, nullptr));
    EXPECT_GE(elapsedMs(start), 200);
    EXPECT_GE(port.nowMs() - before, 200);
}

TEST(SystemSocketPort, PauseRunsItsTimeWhileCancelStaysClear) {
    kovra::platform::Event cancel;
    ASSERT_TRUE(cancel.valid());
    const auto start = Clock::now();
    EXPECT_FALSE(kovra::systemSocketPort().pause(200, &cancel));
    EXPECT_GE(elapsedMs(start), 200);
}

TEST(SystemSocketPort, PauseEndsEarlyOnceCancelIsSet) {
    kovra::platform::Event cancel;
    ASSERT_TRUE(cancel.valid());
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel.set();
    });
    const auto start = Clock::now();
    // The pause asks for 20 s and the cancel comes after about 100 ms. The 10 s bound lies far
    // from both, so a slow machine does not fail the case, while a pause that ignores the event
    // does.
    EXPECT_TRUE(kovra::systemSocketPort().pause(20000, &cancel));
    EXPECT_LT(elapsedMs(start), 10000);
    canceller.join();
}

// Only POSIX lets a test take the descriptors away (RLIMIT_NOFILE).
#if !defined(_WIN32)
TEST(SystemSocketPort, PauseWithAnEventThatCouldNotBeCreatedStillPauses) {
    // No descriptor left: the event's creation fails.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit exhausted = saved;
    // The limit is one above the highest descriptor number allowed. With 3 as the lowest free
    // number, only 0 to 2 stay allowed and all are taken, so no new descriptor can be had.
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    kovra::platform::Event broken;
    // Restored before the event is checked, so that a failing check does not leave the rest of the
    // program without descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_FALSE(broken.valid());

    const auto start = Clock::now();
    // An invalid event must act like no event at all: neither an immediate return nor a reported
    // cancel.
    EXPECT_FALSE(kovra::systemSocketPort().pause(200, &broken));
    EXPECT_GE(elapsedMs(start), 200);
}
#endif

// A negative time counts as no wait, with and without an event, and is not reported as a cancel.
TEST(SystemSocketPort, NegativePauseDoesNotWait) {
    kovra::platform::Event cancel;
    ASSERT_TRUE(cancel.valid());
    const auto start = Clock::now();
    EXPECT_FALSE(kovra::systemSocketPort().pause(-1, nullptr));
    EXPECT_FALSE(kovra::systemSocketPort().pause(-1, &cancel));
    EXPECT_LT(elapsedMs(start), 5000);
}

TEST(SystemSocketPort, ReachesTheSocketLayer) {
    kovra::SocketPort& port = kovra::systemSocketPort();
    EXPECT_EQ(port.startup(), 1);
    EXPECT_EQ(port.dottedToAddress("127.0.0.1"), 0x7F000001u);
    // The handle must lie above 2, clear of the numbers of the standard streams.
    const int socket = port.openTcpSocket();
    ASSERT_GT(socket, 2);
    // Connecting to address 0 fails with the negated Winsock number 10049 (address not available),
    // and lastError() holds the same number as a positive value.
    EXPECT_EQ(port.connectSocket(socket, 0, 443, nullptr), -10049);
    EXPECT_EQ(port.lastError(), 10049);
    EXPECT_EQ(port.closeWithLinger(socket, 0), 1);
    char buffer[4];
    // Handle 0 is turned down with -1, and lastError() must read 0 here, not the 10049 seen above.
    EXPECT_EQ(port.receive(0, buffer, sizeof buffer), -1);
    EXPECT_EQ(port.lastError(), 0);
}

}  // namespace
