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
#include "platform/standardOutput.h"
#include "platform/systemError.h"
#include "platform/thread.h"
#include "platform/wideFile.h"

namespace {

namespace platform = kovra::platform;

// Crosses the layer and the raw API in both directions, so a copy of the error kept apart from the
// system's would fail one of the two checks.
TEST(Win32SystemError, LastErrorIsTheThreadsGetLastError) {
    platform::setLastSystemError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::lastSystemError(), ERROR_FILE_NOT_FOUND);
    std::thread([] { EXPECT_NE(platform::lastSystemError(), ERROR_FILE_NOT_FOUND); }).join();  // per thread
}

TEST(Win32SystemError, TextIsTheSystemsWithItsLineBreakAndLeavesTheLastError) {
    char buffer[512];
    // A known value goes in before the call and is read straight after it, since a later API call
    // could replace it.
    SetLastError(ERROR_ACCESS_DENIED);
    const std::size_t length = platform::systemErrorText(WSAECONNREFUSED, buffer, sizeof buffer);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Stops the test on a shorter text, because buffer + length - 2 would otherwise point before
    // the buffer.
    ASSERT_GT(length, 2u);
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_EQ(std::string(buffer + length - 2), "\r\n");

    // One byte larger than the size passed below. With a limit of 5, four characters go to
    // small[0] to small[3], the terminator to small[4], and small[5] must keep its '#'.
    char small[6];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(platform::systemErrorText(WSAECONNREFUSED, small, 5), 4u);
    EXPECT_EQ(std::string(small), std::string(buffer, 4));
    EXPECT_EQ(small[5], '#');

    // The buffer still holds the earlier text here, so the empty string checked next shows that a
    // failed lookup writes the terminator too.
    EXPECT_EQ(platform::systemErrorText(0x2FFFFFFF, buffer, sizeof buffer), 0u);  // no such message
    EXPECT_STREQ(buffer, "");
}

TEST(Win32Clock, LocalFileTimeIsTheSystemsConversion) {
    const std::uint64_t utc = platform::systemTimeAsFileTime();
    // FILETIME holds the 64-bit count as two halves, the low one first: 0x0000000100000002 becomes
    // low 2, high 1.
    FILETIME in{static_cast<DWORD>(utc & 0xFFFFFFFFu), static_cast<DWORD>(utc >> 32)};
    FILETIME out{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&in, &out));
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
    const std::uint64_t expected = (static_cast<std::uint64_t>(out.dwHighDateTime) << 32) | out.dwLowDateTime;
    EXPECT_EQ(platform::fileTimeToLocalFileTime(utc), expected);
}

TEST(Win32Event, IsAManualResetSystemEvent) {
    platform::Event event;
    ASSERT_TRUE(event.valid());
    // This backend gives -1 in place of a descriptor; what can be waited on is the HANDLE below.
    EXPECT_EQ(event.pollDescriptor(), -1);
    const HANDLE handle = static_cast<HANDLE>(event.hostHandle());
    ASSERT_NE(handle, nullptr);
    // Set through the raw handle, so isSet has to ask the system object and cannot answer from a
    // flag of its own.
    ASSERT_TRUE(SetEvent(handle));
    EXPECT_TRUE(event.isSet());
    // A timeout of 0 makes this a poll. On an auto-reset event a successful wait would clear it,
    // and the next isSet would be false.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(event.isSet());  // the system's wait consumed nothing
    event.reset();
    EXPECT_EQ(WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Win32Thread, ForcedTerminationIsRefusedAndTheThreadRunsOn) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // The thread function captures nothing and gets what it needs through its argument, so
    // pointers to both flags travel in one struct. They are locals of the test, which the join
    // below keeps alive long enough.
    struct Shared {
        std::atomic<bool>* release;
        std::atomic<bool>* finished;
    } shared{&release, &finished};
    platform::Thread thread;
    ASSERT_TRUE(thread.start(
        [](void* argument) {
            auto* s = static_cast<Shared*>(argument);
            while (!s->release->load()) Sleep(1);
            // Reached only after release was seen, so a true value shows that the thread left its
            // loop by itself.
            s->finished->store(true);
            return 0;
        },
        &shared));
    // release is still false, so the thread cannot have ended by itself when its termination is
    // asked for.
    EXPECT_EQ(thread.refuseTermination(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    // Must come before the join, which would otherwise wait for a loop that never ends.
    release.store(true);
    thread.join();
    EXPECT_TRUE(finished.load());  // it ran to its end
}

TEST(Win32Thread, PriorityIsTimeCritical) {
    int priority = 0;
    platform::Thread thread;
    ASSERT_TRUE(thread.start(
        [](void* argument) {
            // Acts on the thread that calls it, so both the raise and the query run inside the new
            // thread.
            platform::raiseCallingThreadPriority();
            *static_cast<int*>(argument) = GetThreadPriority(GetCurrentThread());
            return 0;
        },
        &priority));
    // The join also orders the plain int: the thread's write is complete before it is read below.
    thread.join();
    EXPECT_EQ(priority, THREAD_PRIORITY_TIME_CRITICAL);
}

// The loop's "ERROR" line goes to the process's standard output. When that is
// a pipe nobody reads and its buffer is full, the line is dropped: a write
// that waited would hold the worker for ever. With room, the line arrives.
class Win32StandardOutput : public ::testing::Test {
protected:
    // The standard handle belongs to the whole process, so the original is saved before it is
    // replaced. The 4096 is only a suggested buffer size, which is why fill() writes until the
    // pipe refuses and does not count to 4096.
    void SetUp() override {
        ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 4096));
        original = GetStdHandle(STD_OUTPUT_HANDLE);
        ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, writer));
    }
    // The order matters: restore the handle so that new output goes elsewhere, empty the pipe to
    // free a blocked writer, and only then join. The pause and second drain take a line that comes
    // late, and the pipe ends are closed last.
    void TearDown() override {
        SetStdHandle(STD_OUTPUT_HANDLE, original);
        // Whatever still waits to write finishes once the pipe is read.
        drain();
        if (writing.joinable()) writing.join();
        Sleep(200);
        drain();
        CloseHandle(writer);
        CloseHandle(reader);
    }
    // In PIPE_NOWAIT mode a write to a full pipe returns at once with 0 bytes written, which ends
    // the loop.
    void fill() {
        DWORD noWait = PIPE_NOWAIT;
        ASSERT_TRUE(SetNamedPipeHandleState(writer, &noWait, nullptr, nullptr));
        const char byte = 'x';
        DWORD written = 1;
        // One byte at a time leaves no room at all; a larger block could be refused while the six
        // bytes of the line still fit.
        for (int i = 0; i < (1 << 20) && written == 1; ++i) WriteFile(writer, &byte, 1, &written, nullptr);
        // Back to waiting mode, or the write under test would return at once whatever the backend
        // does.
        DWORD wait = PIPE_WAIT;
        ASSERT_TRUE(SetNamedPipeHandleState(writer, &wait, nullptr, nullptr));
        ASSERT_EQ(written, 0u) << "the pipe took a megabyte";
    }
    // True when the write returned within the time a hang is given.
    bool writeReturns() {
        // The write gets its own thread so that a hang holds that thread and not the test. The
        // poll gives it 500 x 10 ms, about 5 s; on a hang the thread stays in writing until
        // TearDown frees and joins it.
        writing = std::thread([this] {
            platform::writeStandardOutput("ERROR\n");
            returned.store(true);
        });
        for (int i = 0; i < 500 && !returned.load(); ++i) Sleep(10);
        return returned.load();
    }
    // Takes only what is in the pipe now. The peek comes first because ReadFile on an empty pipe
    // would wait.
    std::string drain() {
        std::string read;
        DWORD available = 0;
        char buffer[4096];
        while (PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD got = 0;
            if (!ReadFile(reader, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            read.append(buffer, got);
        }
        return read;
    }
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    HANDLE original = nullptr;
    std::thread writing;
    std::atomic<bool> returned{false};
};

TEST_F(Win32StandardOutput, AFullPipeNobodyReadsDropsTheLine) {
    fill();
    EXPECT_TRUE(writeReturns()) << "the write waits for a reader";
}

TEST_F(Win32StandardOutput, APipeWithRoomGetsTheLine) {
    ASSERT_TRUE(writeReturns());
    // The line may be on its way from a thread of its own.
    DWORD available = 0;
    // Waits up to about 5 s for the 6 bytes of "ERROR\n", since drain() does not wait for bytes
    // still to come.
    for (int i = 0; i < 500 && PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr) && available < 6; ++i)
        Sleep(10);
    EXPECT_EQ(drain(), "ERROR\n");
}

TEST(Win32WideFile, MissingDirectoryGivesTheSystemsNumber) {
    wchar_t temporary[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
    // GetTempPathW ends its path with a backslash, so the directory name follows directly.
    const std::wstring missing = std::wstring(temporary) + L"kovraNoSuchDirectory\\kovra.spc";
    SetLastError(0);
    EXPECT_EQ(platform::openWideFile(missing.c_str(), "wb"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // Cleared again, because the first failure left the very number that is expected next.
    SetLastError(0);
    EXPECT_EQ(platform::openWideFile(L"", "wb"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
