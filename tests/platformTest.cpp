// The platform layer: wide text to UTF-8, system errors and their texts, the
// clocks, sleeping, and manual-reset events.
#include <gtest/gtest.h>

// The POSIX backend's own promises (errno, strerror's texts, TZ, signals,
// descriptors) are checked where they hold; win32/platformBackendTest.cpp has
// the Windows backend's.
#if !defined(_WIN32)
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "caseName.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/systemError.h"
#include "platform/text.h"

namespace {

namespace platform = kovra::platform;
using Clock = std::chrono::steady_clock;

// The cast truncates to whole milliseconds, so a result of at least N proves that N full
// milliseconds went by. The steady clock keeps wall-clock adjustments out of the measurement.
long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// ---------------------------------------------------------------------------
// wideToUtf8

struct Utf8Case {
    const char* name;
    std::wstring text;
    // Passed to wideToUtf8 as the buffer size, so it counts the terminator: size 4 leaves room for
    // three bytes of text.
    std::size_t size;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
// failure; without it the struct would be dumped as raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class WideToUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(WideToUtf8, ConvertsWholeSequencesOnly) {
    const Utf8Case& c = GetParam();
    // Eight spare bytes keep out[c.size] inside the vector, and the '#' fill makes a stray write
    // visible. With size 4 the vector holds 12 bytes and index 4 must still be '#' after the call.
    std::vector<char> out(c.size + 8, '#');
    const std::size_t written = platform::wideToUtf8(c.text.c_str(), out.data(), c.size);
    // Building the string stops at the first zero byte, so this also checks the terminator: if it
    // were missing, the '#' filling would end up in the compared text.
    EXPECT_EQ(std::string(out.data()), c.expected);
    // The returned count leaves the terminator out and counts bytes, not characters.
    EXPECT_EQ(written, c.expected.size());
    EXPECT_EQ(out[c.size], '#');  // nothing written past size
}

// The code units as they stand; where wchar_t is 16-bit (Windows), a value
// beyond U+FFFF goes in as its surrogate pair.
std::wstring units(std::initializer_list<std::uint32_t> values) {
    std::wstring text;
    for (std::uint32_t v : values) {
        // Values above 0x10FFFF have no surrogate pair, so they skip the split. For 0x1F600,
        // subtracting 0x10000 leaves 0xF600; its upper bits give 0xD800 + 0x3D = 0xD83D and its
        // low ten bits give 0xDC00 + 0x200 = 0xDE00.
        if (sizeof(wchar_t) == 2 && v > 0xFFFF && v <= 0x10FFFF) {
            text += static_cast<wchar_t>(0xD800 + ((v - 0x10000) >> 10));
            text += static_cast<wchar_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
            continue;
        }
        // Surrogate values pass through unchanged at either width of wchar_t, which is how the
        // cases place lone, swapped and paired halves in the text. There is no validation here.
        text += static_cast<wchar_t>(v);
    }
    return text;
}

// Directives cannot stand inside a macro's arguments, so the table is built
// outside INSTANTIATE_TEST_SUITE_P.
const Utf8Case utf8Cases[] = {
    Utf8Case{"empty", L"", 16, ""}, Utf8Case{"ascii", L"KovraStreamer: ok\n", 64, "KovraStreamer: ok\n"},
    Utf8Case{"twoBytes", L"\u00e9\u00ff", 16, "\xc3\xa9\xc3\xbf"},
    Utf8Case{"threeBytes", L"\u20ac\uffee", 16, "\xe2\x82\xac\xef\xbf\xae"},
    Utf8Case{"fourBytes", L"\U0001F600\U0010FFFF", 16, "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
    Utf8Case{"boundaries", units({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000}), 32,
             "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80"},
    Utf8Case{"surrogatePairJoined", units({'a', 0xD83D, 0xDE00, 'b'}), 16,
             "a\xf0\x9f\x98\x80"
             "b"},
    Utf8Case{"loneHighSurrogate", units({'a', 0xD800, 'b'}), 16,
             "a\xef\xbf\xbd"
             "b"},
    Utf8Case{"highSurrogateAtEnd", units({'a', 0xDBFF}), 16, "a\xef\xbf\xbd"},
    Utf8Case{"loneLowSurrogate", units({0xDC00, 'b'}), 16,
             "\xef\xbf\xbd"
             "b"},
    Utf8Case{"swappedPair", units({0xDE00, 0xD83D}), 16, "\xef\xbf\xbd\xef\xbf\xbd"},
#if WCHAR_MAX > 0xFFFF
    Utf8Case{"beyondUnicode", units({0x110000, 'x'}), 16, "\xef\xbf\xbdx"},
    Utf8Case{"negativeUnit", units({0xFFFFFFFFu}), 16, "\xef\xbf\xbd"},
#endif
    // truncation: at most size - 1 bytes, never a partial sequence
    Utf8Case{"cutAscii", L"abcdef", 4, "abc"}, Utf8Case{"cutBeforeTwoBytes", L"ab\u00e9", 4, "ab"},
    Utf8Case{"cutBeforeThreeBytes", L"a\u20ac", 4, "a"}, Utf8Case{"threeBytesJustFit", L"a\u20ac", 5, "a\xe2\x82\xac"},
    Utf8Case{"cutBeforeFourBytes", L"\U0001F600", 4, ""},
    Utf8Case{"fourBytesJustFit", L"\U0001F600", 5, "\xf0\x9f\x98\x80"},
    Utf8Case{"cutPairNotSplit", units({'x', 0xD83D, 0xDE00}), 4, "x"}, Utf8Case{"sizeOne", L"abc", 1, ""}};

// Objects in one source file are initialised in order of definition, and ValuesIn copies the
// table, so the table has to stay above this line.
INSTANTIATE_TEST_SUITE_P(Texts, WideToUtf8, ::testing::ValuesIn(utf8Cases), kovratest::CaseName{});

TEST(WideToUtf8Edges, SizeZeroAndNullText) {
    char out[4] = {'#', '#', '#', '#'};
    // With size 0 there is no room even for a terminator, so the first byte must keep its '#'.
    EXPECT_EQ(platform::wideToUtf8(L"abc", out, 0), 0u);
    EXPECT_EQ(out[0], '#');
    // Null text counts as empty text: the call returns 0 but still terminates the buffer, which
    // the next line relies on.
    EXPECT_EQ(platform::wideToUtf8(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    // A null output buffer gives 0 even though the size claims eight bytes.
    EXPECT_EQ(platform::wideToUtf8(L"abc", nullptr, 8), 0u);
}

// ---------------------------------------------------------------------------
// System errors

#if !defined(_WIN32)
TEST(SystemError, LastErrorIsTheThreadsErrno) {
    // The setter and getter are checked against errno in both directions: first a value stored
    // through the platform call, then one assigned to errno directly.
    platform::setLastSystemError(ECONNREFUSED);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_EQ(platform::lastSystemError(), ECONNREFUSED);
    errno = EPIPE;
    EXPECT_EQ(platform::lastSystemError(), EPIPE);
    // This thread's errno still holds EPIPE, while the new thread has an errno of its own. A
    // process-wide variable behind lastSystemError would show EPIPE there too.
    std::thread([] { EXPECT_NE(platform::lastSystemError(), EPIPE); }).join();  // per thread
}

struct ErrorTextCase {
    const char* name;
    int number;
    const char* expected;
};

// Prints the number instead of the name, since the number is what gets looked up.
void PrintTo(const ErrorTextCase& c, std::ostream* os) { *os << "error " << c.number; }

class SystemErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(SystemErrorText, IsTheSystemsTextWithoutLineBreak) {
    const ErrorTextCase c = GetParam();
    char buffer[256];
    // The fill matters most for the cases that expect an empty text: they pass only if a
    // terminator was really written to the first byte.
    std::memset(buffer, '#', sizeof buffer);
    const std::size_t length = platform::systemErrorText(c.number, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, std::strlen(c.expected));
}

// The expected strings are the C library's own English wording, so they depend on the library and
// the locale. Unknown and negative numbers must give an empty text, not a generic message.
INSTANTIATE_TEST_SUITE_P(Numbers, SystemErrorText,
                         ::testing::Values(ErrorTextCase{"connectionRefused", ECONNREFUSED, "Connection refused"},
                                           ErrorTextCase{"timedOut", ETIMEDOUT, "Connection timed out"},
                                           ErrorTextCase{"noSuchFile", ENOENT, "No such file or directory"},
                                           ErrorTextCase{"tryAgain", EAGAIN, "Resource temporarily unavailable"},
                                           ErrorTextCase{"unknownNumber", 99999, ""},
                                           ErrorTextCase{"negativeNumber", -5, ""}),
                         kovratest::CaseName{});

TEST(SystemErrorTextEdges, CutToTheBufferAndSizeZeroWritesNothing) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Size 5 holds four characters and the terminator, at indices 0 to 4, so index 5 must still be
    // '#'.
    EXPECT_EQ(platform::systemErrorText(ECONNREFUSED, buffer, 5), 4u);
    EXPECT_STREQ(buffer, "Conn");
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(platform::systemErrorText(ECONNREFUSED, buffer, 1), 0u);
    EXPECT_STREQ(buffer, "");
    // The call with size 1 left a terminator here, so the marker has to be put back before the
    // size 0 check can prove anything.
    buffer[0] = '#';
    EXPECT_EQ(platform::systemErrorText(ECONNREFUSED, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], '#');
    // 99999 is a number without a text, the path on which a lookup is likeliest to change errno.
    // EINTR is planted first so that a change would show.
    errno = EINTR;
    platform::systemErrorText(99999, buffer, sizeof buffer);
    EXPECT_EQ(errno, EINTR);  // looking up a text leaves the caller's error alone
}
#endif

// ---------------------------------------------------------------------------
// Clocks

constexpr std::uint64_t fileTimeOf1970 = 116444736000000000ULL;
// File times count in steps of 100 ns, which makes ten million steps per second.
constexpr std::int64_t intervalsPerSecond = 10000000;

// One second after 1970 gives 116444736010000000. A negative argument also works, because the
// converted product wraps and the unsigned addition brings it back below the 1970 value.
[[maybe_unused]] std::uint64_t fileTimeAt(std::int64_t secondsSince1970) {  // unused where TZ cannot be set
    return fileTimeOf1970 + static_cast<std::uint64_t>(secondsSince1970 * intervalsPerSecond);
}

TEST(Clock, SystemTimeAgreesWithTime) {
    const std::time_t before = std::time(nullptr);
    const std::uint64_t fileTime = platform::systemTimeAsFileTime();
    const std::time_t after = std::time(nullptr);
    // The division drops the fraction of a second. A file time before 1970 would wrap to a huge
    // value in the unsigned subtraction and fail the upper bound below.
    const auto seconds = static_cast<std::int64_t>((fileTime - fileTimeOf1970) / intervalsPerSecond);
    // The two readings of time() bracket the call, and two seconds of slack on either side allow
    // for clock sources that tick slightly apart.
    EXPECT_GE(seconds, static_cast<std::int64_t>(before) - 2);
    EXPECT_LE(seconds, static_cast<std::int64_t>(after) + 2);
}

#if !defined(_WIN32)
// Sets TZ for one test and restores it afterwards.
class ClockInZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Kept apart from the saved text because an unset TZ and an empty TZ are different states,
        // and TearDown must restore the right one.
        hadTz_ = tz != nullptr;
        if (hadTz_) {
            // The text is copied because a later setenv may invalidate the pointer that getenv
            // returned.
            savedTz_ = tz;
        }
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library caches the zone, so restoring the variable alone could leave later tests
        // in this test's zone.
        tzset();
    }
    static void useZone(const char* tz) {
        setenv("TZ", tz, 1);
        // Conversions such as localtime_r need not look at TZ again by themselves, so the new zone
        // is loaded explicitly.
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

struct ZoneCase {
    const char* tz;
    std::int64_t utcSeconds;
    // Local time minus UTC, positive east of Greenwich. TZ strings use the opposite sign: "EST5"
    // means -18000 and "IST-5:30" means +19800.
    std::int64_t offsetSeconds;
};

TEST_F(ClockInZone, LocalFileTimeAddsTheOffsetOfThatMoment) {
    constexpr std::int64_t winter = 1673740800;  // 2023-01-15 00:00:00 UTC
    constexpr std::int64_t summer = 1688169600;  // 2023-07-01 00:00:00 UTC
    // One hour ahead of UTC in winter and two in summer, from the last Sunday of March to the last
    // Sunday of October. Using it for both dates catches a conversion that applies today's offset
    // instead of the one valid at the given time.
    const char* central = "CET-1CEST,M3.5.0,M10.5.0/3";
    const ZoneCase cases[] = {{"UTC0", summer, 0},
                              {"EST5", winter, -5 * 3600},
                              {"IST-5:30", summer, 5 * 3600 + 1800},
                              {central, winter, 3600},
                              {central, summer, 7200}};
    for (const ZoneCase& c : cases) {
        useZone(c.tz);
        const std::uint64_t utc = fileTimeAt(c.utcSeconds) + 1234567;  // sub-second part is kept
        const std::uint64_t local = platform::fileTimeToLocalFileTime(utc);
        // The subtraction is unsigned, and the cast turns a wrapped result back into a negative
        // offset: for "EST5" it is -180000000000 intervals. The zone string is appended so a
        // failure names its case.
        EXPECT_EQ(static_cast<std::int64_t>(local - utc), c.offsetSeconds * intervalsPerSecond) << c.tz;
    }
}

TEST_F(ClockInZone, LocalCalendarTime) {
    useZone("UTC0");
    std::tm tm{};
    // 1700000000 is 2023-11-14 22:13:20 UTC. The tm fields count years from 1900 and months from
    // 0, hence 123 and 10 below.
    ASSERT_TRUE(platform::localCalendarTime(1700000000, &tm));
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 10);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_hour, 22);
    EXPECT_EQ(tm.tm_min, 13);
    EXPECT_EQ(tm.tm_sec, 20);
    useZone("EST5");
    ASSERT_TRUE(platform::localCalendarTime(1700000000, &tm));
    // Five hours west of UTC turns 22 into 17 on the same day.
    EXPECT_EQ(tm.tm_hour, 17);
    EXPECT_FALSE(platform::localCalendarTime(0, nullptr));
}
#endif

TEST(Clock, MonotonicNeverGoesBack) {
    std::int64_t previous = platform::monotonicMs();
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t now = platform::monotonicMs();
        // Equal readings are allowed, since many iterations fall within one millisecond.
        ASSERT_GE(now, previous);
        previous = now;
    }
    const std::int64_t before = platform::monotonicMs();
    platform::sleepMs(30);
    EXPECT_GE(platform::monotonicMs() - before, 29);  // both readings are truncated to whole ms
}

TEST(Clock, SleepWaitsAtLeastItsTime) {
    const auto start = Clock::now();
    platform::sleepMs(60);
    EXPECT_GE(elapsedMs(start), 60);
}

TEST(Clock, SleepOfZeroOrLessReturnsAtOnce) {
    const auto start = Clock::now();
    platform::sleepMs(0);
    platform::sleepMs(-100);
    // INT_MIN has no positive counterpart in int, and read as unsigned it would be a wait of
    // weeks, so it is tried separately from -100.
    platform::sleepMs(INT_MIN);
    EXPECT_LT(elapsedMs(start), 1000);  // a generous bound on a hang
}

#if !defined(_WIN32)
// A signal handler without SA_RESTART makes nanosleep and poll fail with EINTR.
class InterruptedWait : public ::testing::Test {
protected:
    // The body is empty because only the interruption matters. The default action of SIGUSR1 would
    // end the process, and an ignored signal would not interrupt the wait.
    static void onSignal(int) {}
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = &InterruptedWait::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
    }
    void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

    // Signals the calling thread a few times while it runs wait().
    template <typename Wait>
    void interrupt(Wait wait) {
        // Taken before the thread starts; inside the lambda pthread_self would name the
        // interrupter itself.
        const pthread_t target = pthread_self();
        std::atomic<bool> done{false};
        std::thread interrupter([&] {
            // Signals go out roughly 20, 40, 60, 80 and 100 ms after the start, all within the 150
            // ms waits of the tests below. The flag is read only before each sleep, so one more
            // signal can follow after wait() has returned.
            for (int i = 0; i < 5 && !done.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                pthread_kill(target, SIGUSR1);
            }
        });
        wait();
        done.store(true);
        // The join must come before this function returns: the thread uses done and target by
        // reference, and a late signal has to be sent while the test's handler is still installed.
        interrupter.join();
    }

private:
    struct sigaction previous_ {};
};

TEST_F(InterruptedWait, SleepIsNotShortenedBySignals) {
    const auto start = Clock::now();
    interrupt([] { platform::sleepMs(150); });
    // A sleep that gave up at the first signal would end after about 20 ms and fail here.
    EXPECT_GE(elapsedMs(start), 150);
}

TEST_F(InterruptedWait, EventWaitIsNotShortenedBySignals) {
    platform::Event event;
    ASSERT_TRUE(event.valid());
    // Starts as true so that the false expected below can only come from the wait.
    bool result = true;
    const auto start = Clock::now();
    interrupt([&] { result = event.wait(150); });
    EXPECT_FALSE(result);
    EXPECT_GE(elapsedMs(start), 150);
}

TEST_F(InterruptedWait, WaitForAnyIsNotShortenedBySignals) {
    platform::Event event;
    const platform::Event* events[] = {&event};
    // Starts at 0, a valid index, so that -1 has to come from the call.
    int result = 0;
    const auto start = Clock::now();
    interrupt([&] { result = platform::waitForAnyEvent(events, 1, 150); });
    EXPECT_EQ(result, -1);
    EXPECT_GE(elapsedMs(start), 150);
}
#endif

// ---------------------------------------------------------------------------
// Events

#if !defined(_WIN32)
bool pollsReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 only looks and does not block. poll also returns 1 for errors and hang-ups,
    // so the POLLIN bit is tested as well.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}
#endif

TEST(Event, ManualResetStaysSetUntilReset) {
    platform::Event event;
    ASSERT_TRUE(event.valid());
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.wait(0));
    event.set();
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(event.isSet());  // looking does not consume it
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(1000));
    // A wait of -1 has no time limit, so it can return here only because the event is still set.
    EXPECT_TRUE(event.wait(-1));
    event.set();  // setting twice still needs only one reset
    event.reset();
    EXPECT_FALSE(event.isSet());
    event.reset();  // resetting an unset event is harmless
    EXPECT_FALSE(event.isSet());
    event.set();
    EXPECT_TRUE(event.isSet());
}

#if !defined(_WIN32)
TEST(Event, DescriptorPollsReadableExactlyWhileSet) {
    platform::Event event;
    const int fd = event.pollDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(pollsReadable(fd));
    event.set();
    EXPECT_TRUE(pollsReadable(fd));
    // Polling a second time shows that looking at the descriptor leaves the event set.
    EXPECT_TRUE(pollsReadable(fd));
    event.reset();
    EXPECT_FALSE(pollsReadable(fd));
}
#endif

TEST(Event, WaitTimesOutNoEarlierThanItsTime) {
    platform::Event event;
    const auto start = Clock::now();
    EXPECT_FALSE(event.wait(200));
    EXPECT_GE(elapsedMs(start), 200);
}

TEST(Event, WaitEndsWhenAnotherThreadSets) {
    platform::Event event;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        event.set();
    });
    const auto start = Clock::now();
    // The result does not depend on which thread gets there first: if the event is set before the
    // wait begins, it stays set and the wait returns at once.
    EXPECT_TRUE(event.wait(-1));
    EXPECT_LT(elapsedMs(start), 30000);  // a generous bound on a hang
    setter.join();
}

struct AnyCase {
    const char* name;
    // Handed to waitForAnyEvent as it is, so it may be 0 or negative to test rejection.
    int count;
    std::vector<int> setIndices;
    std::vector<int> nullIndices;
    // An index when an event is set, -1 when nothing was set within the time, -2 when the
    // arguments are rejected.
    int expected;
};

void PrintTo(const AnyCase& c, std::ostream* os) { *os << c.name; }

class WaitForAnyEvent : public ::testing::TestWithParam<AnyCase> {};

TEST_P(WaitForAnyEvent, ReturnsTheLowestSetIndex) {
    const AnyCase& c = GetParam();
    std::vector<std::unique_ptr<platform::Event>> owned;
    std::vector<const platform::Event*> events;
    // At least one event is created even for a count of 0 or less, so the array pointer is not
    // null and the count alone causes the -2.
    const int slots = c.count > 0 ? c.count : 1;
    for (int i = 0; i < slots; ++i) {
        owned.push_back(std::make_unique<platform::Event>());
        ASSERT_TRUE(owned.back()->valid());
        events.push_back(owned.back().get());
    }
    for (int i : c.setIndices) {
        owned[i]->set();
    }
    for (int i : c.nullIndices) {
        // Only the pointer handed to the call is cleared; owned keeps the event alive and set. In
        // "nullEntriesIgnored" events 0 and 2 are set but entries 0 and 1 are null, so the answer
        // is 2.
        events[i] = nullptr;
    }
    EXPECT_EQ(platform::waitForAnyEvent(events.data(), c.count, 0), c.expected);
    // The same call with a real timeout must agree with the immediate one, which also shows that
    // the first call consumed nothing.
    EXPECT_EQ(platform::waitForAnyEvent(events.data(), c.count, 50), c.expected);
    for (int i : c.setIndices) {
        EXPECT_TRUE(owned[i]->isSet());  // waiting does not reset
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, WaitForAnyEvent,
                         ::testing::Values(AnyCase{"noneSet", 4, {}, {}, -1}, AnyCase{"onlyOne", 1, {0}, {}, 0},
                                           AnyCase{"single", 4, {2}, {}, 2}, AnyCase{"lowestOfTwo", 4, {3, 1}, {}, 1},
                                           AnyCase{"allSet", 4, {0, 1, 2, 3}, {}, 0}, AnyCase{"last", 64, {63}, {}, 63},
                                           AnyCase{"lowestOfMany", 64, {50, 7, 63}, {}, 7},
                                           AnyCase{"nullEntriesIgnored", 4, {0, 2}, {0, 1}, 2},
                                           AnyCase{"allNull", 3, {}, {0, 1, 2}, -1},
                                           AnyCase{"countZero", 0, {}, {}, -2},
                                           AnyCase{"countNegative", -1, {}, {}, -2}),
                         kovratest::CaseName{});

TEST(WaitForAnyEventEdges, CountAbove64AndNullArray) {
    std::vector<std::unique_ptr<platform::Event>> owned;
    std::vector<const platform::Event*> events;
    for (int i = 0; i < 65; ++i) {
        owned.push_back(std::make_unique<platform::Event>());
        events.push_back(owned.back().get());
    }
    // Event 0 is set so that both counts have something to find: 65 must still be rejected with
    // -2, while 64 over the same array returns index 0.
    owned[0]->set();
    EXPECT_EQ(platform::waitForAnyEvent(events.data(), 65, 0), -2);
    EXPECT_EQ(platform::waitForAnyEvent(events.data(), 64, 0), 0);
    EXPECT_EQ(platform::waitForAnyEvent(nullptr, 1, 0), -2);
}

TEST(WaitForAnyEventEdges, TimesOutNoEarlierThanItsTime) {
    platform::Event a;
    platform::Event b;
    const platform::Event* events[] = {&a, &b};
    const auto start = Clock::now();
    EXPECT_EQ(platform::waitForAnyEvent(events, 2, 200), -1);
    EXPECT_GE(elapsedMs(start), 200);
}

TEST(WaitForAnyEventEdges, EndsWhenAnotherThreadSets) {
    platform::Event a;
    platform::Event b;
    const platform::Event* events[] = {&a, &b};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        b.set();
    });
    // Only the second event gets set, so the result must be its index, 1.
    EXPECT_EQ(platform::waitForAnyEvent(events, 2, -1), 1);
    // The wait can return while the setter is still inside set(), so the thread is joined before
    // the events go out of scope.
    setter.join();
}

}  // namespace
