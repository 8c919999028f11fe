// On Windows the library's events are the system's manual-reset event HANDLEs:
// kovra_createEvent's events work with the system's calls, and a host's own
// CreateEvent events work with the library's calls and with kovra_start.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "kovraDataStreamer.h"
#include "streamerFixture.h"

namespace {

// A host's own event, as a host makes it: unnamed, manual reset, not set.
class HostHandle {
public:
    HostHandle() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~HostHandle() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool signalled(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

TEST(EventHandles, ALibraryEventIsASystemEvent) {
    void* event = kovra_createEvent();
    ASSERT_NE(event, nullptr);
    const HANDLE handle = static_cast<HANDLE>(event);
    EXPECT_FALSE(signalled(handle));
    ASSERT_EQ(kovra_setEvent(event), 0);
    EXPECT_TRUE(signalled(handle));
    EXPECT_TRUE(signalled(handle));  // manual reset: a wait consumes nothing
    ASSERT_TRUE(ResetEvent(handle));
    EXPECT_EQ(kovra_waitForEvent(event, 0), -1);
    ASSERT_TRUE(SetEvent(handle));
    EXPECT_EQ(kovra_waitForEvent(event, 0), 0);
    EXPECT_EQ(kovra_getEventFd(event), -1);  // no descriptor on Windows
    kovra_destroyEvent(event);
}

TEST(EventHandles, AHostsOwnEventWorksWithTheLibrarysCalls) {
    HostHandle first;
    HostHandle second;
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    void* events[] = {first.get(), second.get()};
    EXPECT_EQ(kovra_waitForEvents(events, 2, 0), -1);
    EXPECT_EQ(kovra_setEvent(second.get()), 0);
    EXPECT_TRUE(signalled(second.get()));
    EXPECT_EQ(kovra_waitForEvents(events, 2, 0), 1);
    ASSERT_TRUE(SetEvent(first.get()));
    EXPECT_EQ(kovra_waitForEvents(events, 2, 0), 0);  // the lowest index wins
    EXPECT_EQ(kovra_resetEvent(first.get()), 0);
    EXPECT_FALSE(signalled(first.get()));
    EXPECT_EQ(kovra_waitForEvent(first.get(), 0), -1);
}

TEST(EventHandles, AClosedHandleIsRefusedRatherThanWaitedOn) {
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    void* events[] = {closed};
    const DWORD start = GetTickCount();
    EXPECT_EQ(kovra_waitForEvents(events, 1, 5000), -2);
    EXPECT_LT(GetTickCount() - start, 4000u);
}

class HostHandleAcquisition : public kovratest::StreamerFixture {};

TEST_F(HostHandleAcquisition, KovraStartSetsTheHostsOwnEvents) {
    HostHandle scan;
    HostHandle coadd;
    HostHandle files;
    HostHandle error;
    ASSERT_EQ(kovra_connect(simulator.address().c_str()), 0);
    ASSERT_EQ(kovra_start(1, 1024, 0, 0, 2, scan.get(), coadd.get(), files.get(), error.get(), nullptr), 0);
    const HANDLE ends[] = {files.get(), error.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, ends, FALSE, 10000), WAIT_OBJECT_0) << "the run did not end with its files";
    EXPECT_TRUE(signalled(scan.get()));
    EXPECT_TRUE(signalled(coadd.get()));
    EXPECT_FALSE(signalled(error.get()));

    std::vector<double> data(2048);
    int number = -1;
    int timestamp = 0;
    EXPECT_EQ(kovra_getData(data.data(), 2048, &number, &timestamp), 0);
    EXPECT_EQ(number, 1);  // the second of the run
    EXPECT_EQ(kovra_stop(), 0);
}

}  // namespace
