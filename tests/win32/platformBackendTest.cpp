// The Windows backend's own promises: the thread's last error is GetLastError,
// the system's texts are FormatMessageA's (with their line break), local time
// is the system's, events are real HANDLEs, and no thread is ever terminated.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/systemError.h"
#include "platform/thread.h"
#include "platform/wideFile.h"

namespace {

namespace platform = kovra::platform;

TEST(Win32SystemError, LastErrorIsTheThreadsGetLastError) {
    platform::setLastSystemError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::lastSystemError(), ERROR_FILE_NOT_FOUND);
    std::thread([] { EXPECT_NE(platform::lastSystemError(), ERROR_FILE_NOT_FOUND); }).join();  // per thread
}

TEST(Win32SystemError, TextIsTheSystemsWithItsLineBreakAndLeavesTheLastError) {
    char buffer[512];
    SetLastError(ERROR_ACCESS_DENIED);
    const std::size_t length = platform::systemErrorText(WSAECONNREFUSED, buffer, sizeof buffer);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_GT(length, 2u);
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_EQ(std::string(buffer + length - 2), "\r\n");

    char small[6];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(platform::systemErrorText(WSAECONNREFUSED, small, 5), 4u);
    EXPECT_EQ(std::string(small), std::string(buffer, 4));
    EXPECT_EQ(small[5], '#');

    EXPECT_EQ(platform::systemErrorText(0x2FFFFFFF, buffer, sizeof buffer), 0u);  // no such message
    EXPECT_STREQ(buffer, "");
}

TEST(Win32Clock, LocalFileTimeIsTheSystemsConversion) {
    const std::uint64_t utc = platform::systemTimeAsFileTime();
    FILETIME in{static_cast<DWORD>(utc & 0xFFFFFFFFu), static_cast<DWORD>(utc >> 32)};
    FILETIME out{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&in, &out));
    const std::uint64_t expected = (static_cast<std::uint64_t>(out.dwHighDateTime) << 32) | out.dwLowDateTime;
    EXPECT_EQ(platform::fileTimeToLocalFileTime(utc), expected);
}

TEST(Win32Event, IsAManualResetSystemEvent) {
    platform::Event event;
    ASSERT_TRUE(event.valid());
    EXPECT_EQ(event.pollDescriptor(), -1);
    const HANDLE handle = static_cast<HANDLE>(event.hostHandle());
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(SetEvent(handle));
    EXPECT_TRUE(event.isSet());
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(event.isSet());  // the system's wait consumed nothing
    event.reset();
    EXPECT_EQ(WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Win32Thread, ForcedTerminationIsRefusedAndTheThreadRunsOn) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    struct Shared {
        std::atomic<bool>* release;
        std::atomic<bool>* finished;
    } shared{&release, &finished};
    platform::Thread thread;
    ASSERT_TRUE(thread.start(
        [](void* argument) {
            auto* s = static_cast<Shared*>(argument);
            while (!s->release->load()) Sleep(1);
            s->finished->store(true);
            return 0;
        },
        &shared));
    EXPECT_EQ(thread.refuseTermination(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    release.store(true);
    thread.join();
    EXPECT_TRUE(finished.load());  // it ran to its end
}

TEST(Win32Thread, PriorityIsTimeCritical) {
    int priority = 0;
    platform::Thread thread;
    ASSERT_TRUE(thread.start(
        [](void* argument) {
            platform::raiseCallingThreadPriority();
            *static_cast<int*>(argument) = GetThreadPriority(GetCurrentThread());
            return 0;
        },
        &priority));
    thread.join();
    EXPECT_EQ(priority, THREAD_PRIORITY_TIME_CRITICAL);
}

TEST(Win32WideFile, MissingDirectoryGivesTheSystemsNumber) {
    wchar_t temporary[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
    const std::wstring missing = std::wstring(temporary) + L"kovraNoSuchDirectory\\kovra.spc";
    SetLastError(0);
    EXPECT_EQ(platform::openWideFile(missing.c_str(), "wb"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(platform::openWideFile(L"", "wb"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
