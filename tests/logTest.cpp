// The diagnostic log: line length and cut, the wide conversions, routing to the
// callback, the debugger channel (in a child process) and the log file, the
// file-line prefix, and replacing the callback while other threads log.
#include <gtest/gtest.h>

// The debugger channel's KOVRA_LOG listeners and the TZ rules are POSIX's; on
// Windows the channel is OutputDebugString, which always takes the lines.
#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childProcess.h"
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/guardedEntry.h"
#include "caseName.h"
#include "diagnostics/log.h"
#include "diagnostics/logTimestamp.h"
#include "diagnostics/wideFormat.h"
#include "kovraDataStreamer.h"
#include "logCapture.h"
#include "platform/debugChannel.h"
#include "platform/systemError.h"

namespace {

using kovratest::LogCapture;

// The repeating alphabet makes a line cut at the wrong place, or one with shifted text, differ
// from the expected one in content and not just in length.
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

std::wstring repeated(wchar_t c, std::size_t count) { return std::wstring(count, c); }

// Encodes in one to three bytes, which is enough for code points up to U+FFFF; larger ones must
// not be passed. The euro sign U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
std::string utf8Of(wchar_t c) {
    std::string out;
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string repeatedUtf8(wchar_t c, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += utf8Of(c);
    }
    return out;
}

// True for "mm-dd-yyyy hh:mm:ss.mmm " (digits where the shape has "0").
bool isLogPrefix(const std::string& text) {
    const std::string shape = "00-00-0000 00:00:00.000 ";
    // The length is compared first, so that the loop can index both strings with the same i.
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A "0" in the shape accepts any digit; the other characters (dashes, colons, the dot and
        // the blanks) must match exactly.
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Line length: at most 1022 characters of text, then "\n"; negative on a cut.

struct LengthCase {
    std::size_t textChars;
    // The smaller of textChars and 1022; the newline is not counted.
    std::size_t keptChars;
    // Whether the log call must report the cut through a negative result.
    bool cut;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.textChars << " characters"; }

class LogLineLength : public ::testing::TestWithParam<LengthCase> {
protected:
    // The test framework builds a new fixture object for each test, so the count of captured lines
    // starts at zero for every row.
    LogCapture capture;
};

TEST_P(LogLineLength, NarrowLineIsCutAfter1022Characters) {
    const LengthCase c = GetParam();
    const std::string text = letters(c.textChars);
    const int result = kovra::logMessage("%s", text.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    // The newline is added after the cut, so even a shortened line ends properly and takes up 1023
    // characters.
    EXPECT_EQ(capture.lines()[0], text.substr(0, c.keptChars) + "\n");
    EXPECT_EQ(capture.lines()[0].size(), c.keptChars + 1);
    if (c.cut) {
        EXPECT_LT(result, 0);
    } else {
        // An uncut call returns the length of the text without the newline, so an empty text gives
        // 0, the same value as a call without a listener.
        EXPECT_EQ(result, static_cast<int>(c.textChars));
    }
}

TEST_P(LogLineLength, WideLineIsCutAfter1022Characters) {
    const LengthCase c = GetParam();
    std::wstring text;
    for (std::size_t i = 0; i < c.textChars; ++i) {
        text += static_cast<wchar_t>(L'a' + i % 26);
    }
    // In a wide format a plain %s takes a wide string here on every platform; standard C would
    // read it as a narrow one.
    const int result = kovra::logMessageW(L"%s", text.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], letters(c.keptChars) + "\n");
    if (c.cut) {
        EXPECT_LT(result, 0);
    } else {
        EXPECT_EQ(result, static_cast<int>(c.textChars));
    }
}

// The wide cut counts wide characters, not the bytes of their UTF-8 form.
TEST_P(LogLineLength, WideCutCountsCharactersNotUtf8Bytes) {
    const LengthCase c = GetParam();
    // Each euro sign takes three bytes in UTF-8. A cut that counted bytes would stop after about
    // 340 of them, while the expected line keeps 1022 characters, or 3066 bytes.
    const std::wstring text = repeated(L'\u20ac', c.textChars);
    const int result = kovra::logMessageW(L"%s", text.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], repeatedUtf8(L'\u20ac', c.keptChars) + "\n");
    // Only the sign is compared, since the exact lengths are covered by the test before.
    EXPECT_EQ(result < 0, c.cut);
}

// 1021, 1022 and 1023 surround the limit: the full 1022 characters still count as uncut. The
// longer texts show that the result does not depend on how far the limit is passed.
INSTANTIATE_TEST_SUITE_P(Lengths, LogLineLength,
                         ::testing::Values(LengthCase{0, 0, false}, LengthCase{1, 1, false},
                                           LengthCase{1021, 1021, false}, LengthCase{1022, 1022, false},
                                           LengthCase{1023, 1022, true}, LengthCase{1500, 1022, true},
                                           LengthCase{5000, 1022, true}),
                         [](const ::testing::TestParamInfo<LengthCase>& row) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, which the length guarantees here.
                             return "text" + std::to_string(row.param.textChars);
                         });

// The cut also holds when the text is made of many conversions, so the
// formatter stops in the middle of one.
TEST(LogLineCut, CutInsideAConversionKeepsTheFirst1022Characters) {
    LogCapture capture;
    const std::string chunk = letters(100);
    const std::wstring wideChunk(chunk.begin(), chunk.end());
    // Eleven chunks make 1100 characters, so the limit falls 22 letters into the last one.
    const int narrow = kovra::logMessage("%s%s%s%s%s%s%s%s%s%s%s", chunk.c_str(), chunk.c_str(), chunk.c_str(),
                                         chunk.c_str(), chunk.c_str(), chunk.c_str(), chunk.c_str(), chunk.c_str(),
                                         chunk.c_str(), chunk.c_str(), chunk.c_str());
    // Ten chunks and the ten digits of the number make 1010 characters, which fit. The two calls
    // together show a cut and a full line built from many conversions.
    const int wide =
        kovra::logMessageW(L"%s%s%s%s%s%s%s%s%s%s%d", wideChunk.c_str(), wideChunk.c_str(), wideChunk.c_str(),
                           wideChunk.c_str(), wideChunk.c_str(), wideChunk.c_str(), wideChunk.c_str(),
                           wideChunk.c_str(), wideChunk.c_str(), wideChunk.c_str(), 1234567890);
    std::string all;
    for (int i = 0; i < 11; ++i) {
        all += chunk;
    }
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0], all.substr(0, 1022) + "\n");
    EXPECT_EQ(capture.lines()[1], all.substr(0, 1000) + "1234567890\n");  // exactly 1010: no cut
    EXPECT_LT(narrow, 0);
    EXPECT_EQ(wide, 1010);
}

// ---------------------------------------------------------------------------
// Wide conversions read the Windows way, and wide lines arrive as UTF-8.

struct WideCase {
    const char* name;
    // The calls differ in the number and types of their arguments, so each row keeps its own as a
    // function. It has to run inside the test, where the capture is in place, and not while the
    // table is built.
    std::function<int()> call;
    // The text in UTF-8 bytes, without the newline that the test adds.
    std::string expected;
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideConversions : public ::testing::TestWithParam<WideCase> {
protected:
    LogCapture capture;
};

// Checks both steps at once: which argument type a conversion takes, and how the result is
// encoded. The character U+1F600, for example, must arrive as the four bytes F0 9F 98 80, whether
// wchar_t holds it as one unit or as a pair.
TEST_P(WideConversions, ReachTheCallbackAsUtf8) {
    const WideCase& c = GetParam();
    const int result = c.call();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], c.expected + "\n");
    // A negative result would mean a cut line, which none of these short texts may cause.
    EXPECT_GE(result, 0);
}

// Directives cannot stand inside a macro's arguments, so the table is built
// outside INSTANTIATE_TEST_SUITE_P.
const WideCase wideCases[] = {
    WideCase{"plainS_wideNonAscii", [] { return kovra::logMessageW(L"%s", L"K\u00f6vra \u20ac"); },
             "K\xc3\xb6vra \xe2\x82\xac"},
    WideCase{"plainS_astral", [] { return kovra::logMessageW(L"<%s>", L"\U0001F600"); }, "<\xf0\x9f\x98\x80>"},
    WideCase{"plainC_wide", [] { return kovra::logMessageW(L"%c%c", L'\u00e9', L'x'); }, "\xc3\xa9x"},
    WideCase{"lsStaysWide", [] { return kovra::logMessageW(L"%ls|%lc", L"wide", L'\u20ac'); }, "wide|\xe2\x82\xac"},
    WideCase{"hsIsNarrow", [] { return kovra::logMessageW(L"%hs/%hc", "narrow", 'n'); }, "narrow/n"},
    WideCase{"upperSIsNarrow", [] { return kovra::logMessageW(L"%S", "narrow"); }, "narrow"},
    WideCase{"widthAndFlag", [] { return kovra::logMessageW(L"[%-6s][%6s]", L"ab", L"cd"); }, "[ab    ][    cd]"},
    WideCase{"precision", [] { return kovra::logMessageW(L"%.3s", L"abcdef"); }, "abc"},
    WideCase{"starWidth", [] { return kovra::logMessageW(L"%*s|%-*s|", 4, L"ab", 3, L"c"); }, "  ab|c  |"},
#if !defined(_WIN32)
    // The Windows runtime's formatter has no positional arguments (only its _p variants).
    WideCase{"positional", [] { return kovra::logMessageW(L"%2$s %1$s", L"one", L"two"); }, "two one"},
#endif
    WideCase{"percentAndNumbers", [] { return kovra::logMessageW(L"100%% %d %05.1f %lld %x", 7, 2.5, 1LL << 40, 255); },
             "100% 7 002.5 1099511627776 ff"},
    WideCase{"writerLine",
             [] { return kovra::logMessageW(L"DataFileWriter::open %s FAILED", L"/tmp/d\u00e4ta%1.spc"); },
             "DataFileWriter::open /tmp/d\xc3\xa4ta%1.spc FAILED"}};

INSTANTIATE_TEST_SUITE_P(Formats, WideConversions, ::testing::ValuesIn(wideCases), kovratest::CaseName{});

struct FormatCase {
    const char* name;
    const wchar_t* format;
    // Room in wide characters, terminator included. "ab%sd" becomes "ab%lsd": size 6 holds "ab%ls"
    // and the terminator, while size 5 has no room for the whole conversion and keeps "ab".
    std::size_t size;
    const wchar_t* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << "format of " << std::wcslen(c.format) << " characters into " << c.size;
}

class WideFormatTranslation : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WideFormatTranslation, TranslatesAndCutsOnlyBetweenPieces) {
    const FormatCase c = GetParam();
    // The four extra characters behind the given size reveal a write past it. The fill also shows
    // whether a terminator was written, since the string is read back up to it.
    std::vector<wchar_t> out(c.size + 4, L'#');
    const std::size_t written = kovra::wideformat::toStandard(c.format, out.data(), c.size);
    EXPECT_EQ(std::wstring(out.data()), std::wstring(c.expected));
    // The returned count leaves out the terminator.
    EXPECT_EQ(written, std::wcslen(c.expected));
    EXPECT_EQ(out[c.size], L'#');  // nothing past size
}

// The cut rows matter because half a conversion in the result would make the formatter read an
// argument of the wrong type or none at all. So "a%%" into 3 characters keeps only "a": the pair
// and the terminator would need 4 in total.
INSTANTIATE_TEST_SUITE_P(
    Formats, WideFormatTranslation,
    ::testing::Values(FormatCase{"plainConversionsWiden", L"a%sb%cc", 64, L"a%lsb%lcc"},
                      FormatCase{"shortConversionsNarrow", L"%hs%hc", 64, L"%s%c"},
                      FormatCase{"longConversionsStayWide", L"%ls%lc%ws", 64, L"%ls%lc%ls"},
                      FormatCase{"capitalConversionsNarrow", L"%S%C", 64, L"%s%c"},
                      FormatCase{"flagsWidthsAndPositions", L"%-10.3s %*s %1$s", 64, L"%-10.3ls %*ls %1$ls"},
                      FormatCase{"otherConversionsUnchanged", L"%% %d %5.2f %llu %zu %p %x", 64,
                                 L"%% %d %5.2f %llu %zu %p %x"},
                      FormatCase{"escapedPercentBeforeS", L"100%%s", 64, L"100%%s"},
                      // cut: a conversion that does not fit whole is left out with all that follows
                      FormatCase{"cutBeforeAConversion", L"ab%sd", 5, L"ab"},
                      FormatCase{"cutAfterAConversion", L"ab%sd", 6, L"ab%ls"},
                      FormatCase{"cutInsideAnEscapedPercent", L"a%%", 3, L"a"},
                      FormatCase{"roomForTheTerminatorOnly", L"abc", 1, L""},
                      // an unfinished conversion at the end is dropped
                      FormatCase{"unfinishedPercentAtTheEnd", L"ab%", 64, L"ab"},
                      FormatCase{"unfinishedFlagsAtTheEnd", L"ab%-5", 64, L"ab"},
                      FormatCase{"unfinishedLengthAtTheEnd", L"ab%l", 64, L"ab"}),
    kovratest::CaseName{});

TEST(WideFormatTranslation, LongFormatIsCutSafely) {
    LogCapture capture;
    // The conversion stands behind 2000 characters, far beyond the room for the translated format,
    // so it is dropped with the rest and its argument is not used.
    std::wstring format(2000, L'x');
    format += L"%s";
    const int result = kovra::logMessageW(format.c_str(), L"never reached");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].size(), 512u);  // the translated format's room, less its terminator, + "\n"
    EXPECT_EQ(capture.lines()[0].find("never"), std::string::npos);
    // Positive, although the format was shortened: the negative result reports a cut of the
    // formatted line at 1022, and these 511 characters stay below that.
    EXPECT_EQ(result, 511);
}

// ---------------------------------------------------------------------------
// A "%" that the formatted text contains is passed on unchanged.

TEST(LogPercent, PercentInsideAnArgumentPassesUnchanged) {
    // If the finished text were used as a format once more, the %s, %d and %n in the path would be
    // read as conversions without arguments.
    LogCapture capture;
    kovra::logMessage("open %s", "C:\\data\\50%s %d %n.spc");
    kovra::logMessageW(L"open %s", L"C:\\data\\50%s %d %n.spc");
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"open C:\\data\\50%s %d %n.spc", "open C:\\data\\50%s %d %n.spc"}));
}

// ---------------------------------------------------------------------------
// Routing: the callback, and nothing at all without a listener.

struct CountingSink {
    std::atomic<int> calls{0};
    // The callback is a plain function pointer, so the object travels as the context pointer and
    // is cast back here.
    static void onLine(void* context, const char*) { static_cast<CountingSink*>(context)->calls++; }
};

class LogWithoutListener : public ::testing::Test {
protected:
    void SetUp() override {
        // This listener cannot be removed from inside the process, as the variable is read once,
        // and with it each log call would format its text. Skipping in SetUp also keeps the test
        // body from running.
        if (kovra::platform::debugChannelListening()) {
            GTEST_SKIP() << "KOVRA_LOG names a listener in this environment";
        }
        // Callback and file are both removed, so nothing set by an earlier test still listens.
        kovra::setLogCallback(nullptr, nullptr);
        ASSERT_EQ(kovra::setLogFile(nullptr), 0);
    }
};

// "%n" stores the count of characters formatted so far, so it shows whether a
// call formatted anything.
TEST_F(LogWithoutListener, FormatsNothingAndReturnsZero) {
    // -1 is a count that %n cannot store, so it proves that the formatter did not run.
    int narrowCount = -1;
    int wideCount = -1;
    EXPECT_EQ(kovra::logMessage("abc%n", &narrowCount), 0);
    EXPECT_EQ(kovra::logMessageW(L"abcd%n", &wideCount), 0);
    EXPECT_EQ(narrowCount, -1);
    EXPECT_EQ(wideCount, -1);

    // The counterpart that gives the first half its meaning: with a listener %n does store 3 and
    // 4, so the untouched values above come from skipping the formatting.
    LogCapture capture;  // with a listener the same calls do format
    EXPECT_EQ(kovra::logMessage("abc%n", &narrowCount), 3);
    EXPECT_EQ(kovra::logMessageW(L"abcd%n", &wideCount), 4);
    EXPECT_EQ(narrowCount, 3);
    EXPECT_EQ(wideCount, 4);
}

TEST_F(LogWithoutListener, ClearedCallbackReceivesNothing) {
    CountingSink sink;
    kovra_setLogCallback(&CountingSink::onLine, &sink);
    kovra::logMessage("one");
    kovra::logMessageW(L"two");
    EXPECT_EQ(sink.calls.load(), 2);
    // A null function clears the callback even though a context is still passed with it.
    kovra_setLogCallback(nullptr, &sink);
    // With callback, file and debugger channel all absent the result is 0, so it also shows that
    // no other listener took over.
    EXPECT_EQ(kovra::logMessage("three"), 0);
    EXPECT_EQ(kovra::logMessageW(L"four"), 0);
    EXPECT_EQ(sink.calls.load(), 2);
}

TEST(LogCallback, ReceivesContextAndCompleteLine) {
    struct Seen {
        std::vector<std::string> lines;
        static void onLine(void* context, const char* line) { static_cast<Seen*>(context)->lines.emplace_back(line); }
    } seen;
    kovra_setLogCallback(&Seen::onLine, &seen);
    kovra::logMessage("KovraStreamer: connect %s %d", "127.0.0.1", 443);
    // Must happen before the test returns, since the context points at a local object.
    kovra_setLogCallback(nullptr, nullptr);
    // The callback gets the finished line with its newline, but without the time prefix that file
    // lines carry.
    EXPECT_EQ(seen.lines, std::vector<std::string>{"KovraStreamer: connect 127.0.0.1 443\n"});
}

TEST(LogCallback, EntryPointFaultLine) {
    LogCapture capture;
    // The exception must not leave the guard: it is turned into a log line that names the entry
    // point.
    kovra::guardedVoid("kovra_test", [] { throw std::bad_alloc(); });
    // The second argument is what the caller gets on failure. Throwing an int shows that
    // exceptions not derived from std::exception are caught too.
    EXPECT_EQ(kovra::guarded("kovra_other", 42, []() -> int { throw 1; }), 42);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"KovraStreamer: unexpected failure in kovra_test",
                                                         "KovraStreamer: unexpected failure in kovra_other"}));
}

TEST(LogCallback, LogCallKeepsTheCallersSystemError) {
    LogCapture capture;
    // A caller often logs first and reads the system error afterwards, so the log calls must put
    // it back. The wide call is tested with a different code, so a value left over from the narrow
    // call could not pass.
    kovra::platform::setLastSystemError(ECONNREFUSED);
    kovra::logMessage("narrow");
    EXPECT_EQ(kovra::platform::lastSystemError(), ECONNREFUSED);
    kovra::platform::setLastSystemError(ETIMEDOUT);
    kovra::logMessageW(L"wide");
    EXPECT_EQ(kovra::platform::lastSystemError(), ETIMEDOUT);
}

// Replacing or clearing the callback while other threads log: once the setter
// has returned, the old callback is neither running nor called again.
struct WatchedSink {
    // Set by the main thread once the setter has returned; from then on no call may begin.
    std::atomic<bool> retired{false};
    // The number of threads inside the callback at this moment.
    std::atomic<int> running{0};
    std::atomic<int> calls{0};
    std::atomic<int> callsAfterRetired{0};
    static void onLine(void* context, const char*) {
        auto* self = static_cast<WatchedSink*>(context);
        // Counted before anything else, so that a call in progress is visible to the main thread
        // as soon as it reads running.
        self->running++;
        if (self->retired.load()) {
            self->callsAfterRetired++;
        }
        self->calls++;
        std::this_thread::yield();  // widen the window in which a setter could overtake us
        self->running--;
    }
};

TEST(LogCallbackConcurrency, OldCallbackNeverRunsAfterTheSetterReturns) {
    constexpr int rounds = 200;
    constexpr int loggers = 4;
    constexpr int maxLinesPerLogger = 2000000;  // a bound, far above what the rounds need
    // The sinks are held by pointer because atomics cannot be moved when the vector grows. They
    // outlive the logging threads, which are joined before the vector is destroyed, so even a late
    // call would be counted and not touch freed memory.
    std::vector<std::unique_ptr<WatchedSink>> sinks;
    for (int i = 0; i < rounds; ++i) {
        sinks.push_back(std::make_unique<WatchedSink>());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < loggers; ++t) {
        // t is captured by value, because the loop changes it while the threads are starting; the
        // rest is shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < maxLinesPerLogger && !stop.load(); ++i) {
                // Alternates between the narrow and the wide call, so both are exercised against
                // the setter.
                if (i % 2 == 0) {
                    kovra::logMessage("logger %d line %d", t, i);
                } else {
                    kovra::logMessageW(L"logger %d line %s", t, L"wide");
                }
            }
        });
    }
    int stillRunningAfterSet = 0;
    for (int round = 0; round < rounds; ++round) {
        WatchedSink& sink = *sinks[round];
        kovra::setLogCallback(&WatchedSink::onLine, &sink);
        // Let the loggers reach this sink (bounded wait).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Without this wait the main thread could replace a sink before any logger had used it,
        // and the round would prove nothing.
        while (sink.calls.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        // Even rounds test clearing, odd rounds test direct replacement. The last round, 199, is
        // odd but has no successor, so it clears as well and leaves no callback behind.
        if (round % 2 == 0) {
            kovra::setLogCallback(nullptr, nullptr);
        }  // odd rounds: replaced directly by the next round's sink (or cleared below)
        else if (round + 1 == rounds) {
            kovra::setLogCallback(nullptr, nullptr);
        } else {
            kovra::setLogCallback(&WatchedSink::onLine, sinks[round + 1].get());
        }
        // Read straight after the setter: anything but 0 means it returned while the old callback
        // was still at work.
        stillRunningAfterSet += sink.running.load();
        // Only now, after the setter's return, does a further call count as late; setting it
        // earlier would count calls that are still allowed.
        sink.retired.store(true);
    }
    stop.store(true);
    for (std::thread& thread : threads) {
        // All threads must have ended before the counters are added up, or a late call could be
        // missed.
        thread.join();
    }
    EXPECT_EQ(stillRunningAfterSet, 0);
    int late = 0;
    int reached = 0;
    for (const auto& sink : sinks) {
        late += sink->callsAfterRetired.load();
        reached += sink->calls.load() > 0 ? 1 : 0;
    }
    EXPECT_EQ(late, 0);
    EXPECT_EQ(reached, rounds);  // every sink was really exercised
}

// ---------------------------------------------------------------------------
// The debugger channel on POSIX, named by KOVRA_LOG, seen from a child process
// (the variable is read once per process).
#if !defined(_WIN32)

const char* const childMarker = "KOVRA_LOG_TEST_CHILD";

// Runs in two roles: in a normal run the marker is absent and the test skips itself; runChild
// starts the same program again with the marker set, and then the lines are written.
TEST(ChildMode, WritesLines) {
    const char* mode = std::getenv(childMarker);
    if (mode == nullptr) {
        GTEST_SKIP() << "runs only as the child of LogDebugChannel";
    }
    CountingSink sink;
    if (std::string(mode) == "callback") {
        kovra::setLogCallback(&CountingSink::onLine, &sink);
    }
    kovra::logMessage("child narrow line %d", 42);
    kovra::logMessageW(L"child wide %s", L"K\u00f6vra \u20ac");
    if (std::string(mode) == "callback") {
        // The sink is a local object, so the callback is removed before it goes out of scope.
        kovra::setLogCallback(nullptr, nullptr);
        // Shows that both lines went to the callback; the parent checks separately that they did
        // not also reach stderr.
        EXPECT_EQ(sink.calls.load(), 2);
    }
}

struct ChannelCase {
    const char* name;
    // An empty string is a case of its own: the variable is then set, but names no listener.
    const char* kovraLog;  // null: unset
    const char* childMode;
    bool linesOnStderr;
};

struct ChildResult {
    // Stays -1 if the child could not be started, did not end in time or was killed by a signal,
    // so the parent's check for 0 fails in those cases too.
    int exitCode = -1;
    std::string standardError;
};

ChildResult runChild(const ChannelCase& c) {
    kovratest::ChildLaunch launch;
    // Starts this very program again and limits it to the one test that writes the lines.
    launch.arguments = {"/proc/self/exe", "--gtest_filter=ChildMode.WritesLines"};
    // Inherited values must not decide the outcome: a KOVRA_LOG of the user, or test framework
    // settings such as sharding, could change what the child runs or prints.
    launch.withoutVariables = {"KOVRA_LOG", childMarker, "GTEST_*"};
    // A null leaves the variable unset, while "" sets it to an empty value.
    if (c.kovraLog != nullptr) launch.environment.push_back(std::string("KOVRA_LOG=") + c.kovraLog);
    launch.environment.push_back(std::string(childMarker) + "=" + c.childMode);
    // The test framework reports on standard output, so discarding it leaves the pipe with what
    // goes to stderr.
    launch.output = kovratest::ChildStream::nullDevice;
    launch.errors = kovratest::ChildStream::pipe;
    kovratest::ChildProcess child;
    ChildResult result;
    if (!child.start(launch)) return result;
    // Read until the child closes its end; a generous limit guards against a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd fd{child.errors(), POLLIN, 0};
        // Waits at most one second at a time, so the 60-second limit is checked again even if the
        // child stays silent. An interrupted poll is simply repeated.
        if (poll(&fd, 1, 1000) <= 0) {
            continue;
        }
        const ssize_t n = read(child.errors(), buffer, sizeof buffer);
        // 0 means the child has closed its end, a negative value is a read error; both end the
        // loop.
        if (n <= 0) {
            break;
        }
        result.standardError.append(buffer, static_cast<std::size_t>(n));
    }
    // Waiting comes after the reading: a child that fills the pipe would block until someone
    // empties it and would never exit.
    const std::optional<int> status = child.wait(10000);
    if (status && WIFEXITED(*status)) {
        result.exitCode = WEXITSTATUS(*status);
    }
    return result;
}

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class LogDebugChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(LogDebugChannel, KovraLogNamesTheListener) {
    const ChannelCase& c = GetParam();
    const ChildResult child = runChild(c);
    // Comes first because a child that failed to run also writes no lines, which would look like
    // success in the cases that expect none.
    ASSERT_EQ(child.exitCode, 0) << child.standardError;
    const bool narrow = child.standardError.find("child narrow line 42\n") != std::string::npos;
    const bool wide = child.standardError.find("child wide K\xc3\xb6vra \xe2\x82\xac\n") != std::string::npos;
    EXPECT_EQ(narrow, c.linesOnStderr) << child.standardError;
    EXPECT_EQ(wide, c.linesOnStderr) << child.standardError;
    if (!c.linesOnStderr) {
        // Stricter than the two searches: not even part of a line may appear where no output is
        // expected.
        EXPECT_EQ(child.standardError.find("child"), std::string::npos) << child.standardError;
    }
}

// The value is compared with its case, so "STDERR" names no listener. In the last row a callback
// is set as well, and the lines then go to it instead of stderr.
INSTANTIATE_TEST_SUITE_P(Variable, LogDebugChannel,
                         ::testing::Values(ChannelCase{"stderr", "stderr", "plain", true},
                                           ChannelCase{"unset", nullptr, "plain", false},
                                           ChannelCase{"unknownValue", "STDERR", "plain", false},
                                           ChannelCase{"empty", "", "plain", false},
                                           ChannelCase{"syslogNotOnStderr", "syslog", "plain", false},
                                           ChannelCase{"callbackWinsOverVariable", "stderr", "callback", false}),
                         kovratest::CaseName{});
#endif

// ---------------------------------------------------------------------------
// The file-line prefix.

#if !defined(_WIN32)
class LogTimestampInUtc : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) {
            // Copied, because the pointer from getenv may become invalid once setenv changes the
            // variable.
            savedTz_ = tz;
        }
        setenv("TZ", "UTC0", 1);
        // Makes the C library take over the changed zone; a new TZ value alone is not certain to
        // be noticed by every time function.
        tzset();
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            // An unset TZ means the system's zone, while an empty one would mean UTC, so the two
            // have to be told apart when restoring.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

struct StampCase {
    const char* name;
    std::int32_t seconds;
    std::int32_t microseconds;
    const char* expected;
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.seconds << " s " << c.microseconds << " us"; }

// The base fixture is already a test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class LogTimestampAt : public LogTimestampInUtc, public ::testing::WithParamInterface<StampCase> {};

TEST_P(LogTimestampAt, FormatsLocalTimeAndTruncatedMilliseconds) {
    const StampCase c = GetParam();
    char buffer[32];
    // Without zeros in the buffer the comparison succeeds only if the function writes its own
    // terminator.
    std::memset(buffer, '#', sizeof buffer);
    kovra::logtime::formatTimestampAt(c.seconds, c.microseconds, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.expected);
}

// Local time is fixed to UTC by the fixture, so the expected texts hold on every machine. 999999
// microseconds must give .999: rounding would produce 1000 and would have to carry into the
// seconds. 951782400 is the start of 29 February 2000.
INSTANTIATE_TEST_SUITE_P(Moments, LogTimestampAt,
                         ::testing::Values(StampCase{"epoch", 0, 0, "01-01-1970 00:00:00.000 "},
                                           StampCase{"justUnderAMillisecond", 1, 999, "01-01-1970 00:00:01.000 "},
                                           StampCase{"oneMillisecond", 1, 1000, "01-01-1970 00:00:01.001 "},
                                           StampCase{"halfASecond", 59, 500000, "01-01-1970 00:00:59.500 "},
                                           StampCase{"lastMicrosecondOfASecond", 1700000000, 999999,
                                                     "11-14-2023 22:13:20.999 "},
                                           StampCase{"leapDay", 951782400, 123456, "02-29-2000 00:00:00.123 "}),
                         kovratest::CaseName{});
#endif

TEST(LogTimestamp, MillisecondsAreTruncated) {
    // Whole thousands are counted and the rest is dropped: 999 gives 0, 1000 and 1999 both give 1,
    // and the largest value, 999999, stays at 999.
    const std::pair<std::int32_t, long> cases[] = {{0, 0},    {1, 0},        {999, 0},     {1000, 1},
                                                   {1999, 1}, {999000, 999}, {999999, 999}};
    for (const auto& [microseconds, milliseconds] : cases) {
        EXPECT_EQ(kovra::logtime::millisecondsOf(microseconds), milliseconds) << microseconds;
    }
}

TEST(LogTimestamp, CurrentPrefixHas24Characters) {
    char buffer[32];
    kovra::formatLogTimestamp(buffer, sizeof buffer);
    // File lines are split at this fixed length, so the trailing blank is part of the prefix.
    EXPECT_EQ(std::strlen(buffer), 24u);
    EXPECT_TRUE(isLogPrefix(buffer)) << buffer;
}

TEST(LogTimestamp, SmallBufferNeverOverflows) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // Ten characters cannot hold the date and time, and the result is then an empty string, not a
    // part of a date.
    kovra::formatLogTimestamp(buffer, 10);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[10], '#');
    std::memset(buffer, '#', sizeof buffer);
    // Room for 21 characters and the terminator, which must be the last thing written: index 22 is
    // the first one outside.
    kovra::formatLogTimestamp(buffer, 22);
    EXPECT_EQ(std::strlen(buffer), 21u);
    EXPECT_EQ(buffer[22], '#');
    kovra::formatLogTimestamp(buffer, 0);  // writes nothing
    EXPECT_EQ(buffer[22], '#');
}

struct FileTimeCase {
    std::uint64_t fileTime;
    std::int32_t seconds;
    std::int32_t microseconds;
};

TEST(LogTimeOfDay, SplitsFileTimeIntoSecondsAndMicroseconds) {
    // The tick count at which seconds must be 0. One tick is 100 nanoseconds, so 10 ticks make a
    // microsecond and 10000000 a second: epoch + 9 still gives 0 microseconds, epoch + 10 gives 1.
    constexpr std::uint64_t epoch = 116444736000000000ULL;
    const FileTimeCase cases[] = {{epoch, 0, 0},
                                  {epoch + 9, 0, 0},
                                  {epoch + 10, 0, 1},
                                  {epoch + 9999999, 0, 999999},
                                  {epoch + 10000000, 1, 0},
                                  {epoch + 17000000000000000ULL + 9999990, 1700000000, 999999}};
    for (const FileTimeCase& c : cases) {
        // -1 is no expected result, so it shows if an output was not written.
        std::int32_t seconds = -1;
        std::int32_t microseconds = -1;
        kovra::logtime::timeOfDayFromFileTime(c.fileTime, &seconds, &microseconds);
        EXPECT_EQ(seconds, c.seconds) << c.fileTime;
        EXPECT_EQ(microseconds, c.microseconds) << c.fileTime;
    }
}

TEST(LogTimeOfDay, AgreesWithTheSystemClock) {
    std::int32_t seconds = 0;
    std::int32_t microseconds = -1;
    // The two readings enclose the call. The extra second allowed on both sides covers clocks that
    // do not change to the next second at exactly the same time.
    const std::time_t before = std::time(nullptr);
    kovra::getTimeOfDay(&seconds, &microseconds);
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(seconds, before - 1);
    EXPECT_LE(seconds, after + 1);
    EXPECT_GE(microseconds, 0);
    EXPECT_LE(microseconds, 999999);
}

// ---------------------------------------------------------------------------
// The log file.

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code failed;
        const auto base = std::filesystem::temp_directory_path(failed);
        ASSERT_FALSE(failed);
        // Random names are tried until one can be created, at most 100 times.
        for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
            const auto candidate = base / ("kovraLogTest." + std::to_string(std::random_device{}()));
            // create_directory returns false for a directory that already exists, so dir_ only
            // ever names one made by this test. TearDown can then delete it with its contents, and
            // programs running in parallel do not share files.
            if (std::filesystem::create_directory(candidate, failed)) dir_ = candidate.generic_string();
        }
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        // The log file is closed before the directory is removed, since Windows does not delete an
        // open file.
        kovra::setLogFile(nullptr);
        kovra::setLogCallback(nullptr, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(fromUtf8(dir_), ignored);
    }
    // A path from its UTF-8 name (a narrow path is the ANSI code page on Windows).
    static std::filesystem::path fromUtf8(const std::string& name) {
        return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
    }
    std::string path(const std::string& name) {
        created_.push_back(dir_ + "/" + name);
        return created_.back();
    }
    // Widens byte by byte, which is right for ASCII only; other characters have to be given as
    // wide literals.
    static std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
    static std::vector<std::string> readLines(const std::string& file) {
        std::ifstream in(fromUtf8(file), std::ios::binary);
        std::vector<std::string> lines;
        // getline removes the newline, and the one at the end of the file does not produce an
        // extra empty line, so the number of entries equals the number of log lines.
        for (std::string line; std::getline(in, line);) {
#if defined(_WIN32)
            // The file is opened in text mode ("at"): the runtime ends lines in CR LF.
            if (!line.empty() && line.back() == '\r') line.pop_back();
#endif
            lines.push_back(line);
        }
        return lines;
    }
    // Prefix (24 characters) + text.
    static void expectLine(const std::string& line, const std::string& text) {
        // Must stop here if the line is too short, because substr(24) throws when it starts past
        // the end.
        ASSERT_GE(line.size(), 24u) << line;
        EXPECT_TRUE(isLogPrefix(line.substr(0, 24))) << line;
        EXPECT_EQ(line.substr(24), text);
    }

    std::string dir_;
    std::vector<std::string> created_;
};

TEST_F(LogFileTest, LinesGetThePrefixAndAreAppended) {
    const std::string file = path("run.log");
    ASSERT_EQ(kovra::setLogFile(wide(file).c_str()), 0);
    // The result counts the text alone, 7 + 9 = 16 characters, without prefix or newline. The wide
    // call below likewise counts 8 characters, although its UTF-8 form has 10 bytes.
    EXPECT_EQ(kovra::logMessage("narrow %s", "50%s done"), 16);
    EXPECT_EQ(kovra::logMessageW(L"wide %s", L"\u00e9t\u00e9"), 8);
    // Closing writes out what is still buffered; only then can the file be read back completely.
    ASSERT_EQ(kovra::setLogFile(nullptr), 0);

    std::vector<std::string> lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u);
    expectLine(lines[0], "narrow 50%s done");
    expectLine(lines[1], "wide \xc3\xa9t\xc3\xa9");

    ASSERT_EQ(kovra::setLogFile(wide(file).c_str()), 0);  // appends, never truncates
    kovra::logMessage("third");
    ASSERT_EQ(kovra::setLogFile(nullptr), 0);
    lines = readLines(file);
    ASSERT_EQ(lines.size(), 3u);
    expectLine(lines[2], "third");
}

TEST_F(LogFileTest, FileGetsTheLineInAdditionToTheCallback) {
    const std::string file = path("both.log");
    LogCapture capture;
    ASSERT_EQ(kovra::setLogFile(wide(file).c_str()), 0);
    kovra::logMessage("to both");
    ASSERT_EQ(kovra::setLogFile(nullptr), 0);
    // The prefix belongs to the file alone: the callback gets the bare text of the same line.
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"to both"});
    const std::vector<std::string> lines = readLines(file);
    ASSERT_EQ(lines.size(), 1u);
    expectLine(lines[0], "to both");
}

TEST_F(LogFileTest, CutLineInTheFile) {
    const std::string file = path("long.log");
    ASSERT_EQ(kovra::setLogFile(wide(file).c_str()), 0);
    const std::string text = letters(1500);
    EXPECT_LT(kovra::logMessage("%s", text.c_str()), 0);
    ASSERT_EQ(kovra::setLogFile(nullptr), 0);
    const std::vector<std::string> lines = readLines(file);
    ASSERT_EQ(lines.size(), 1u);
    // The 24 characters of the prefix do not count toward the limit, so the line in the file is 24
    // + 1022 characters long.
    expectLine(lines[0], text.substr(0, 1022));
}

TEST_F(LogFileTest, UnopenablePathClosesTheOldFileAndOpensNone) {
    const std::string file = path("first.log");
    ASSERT_EQ(kovra::setLogFile(wide(file).c_str()), 0);
    kovra::logMessage("before");
    // The failed call still ends the old file, so a caller that gets -1 has no log file at all and
    // does not go on writing to the previous one.
    EXPECT_EQ(kovra::setLogFile(wide(dir_ + "/missing/dir/x.log").c_str()), -1);
    kovra::logMessage("after");
    // With the debugger channel listening, the call would format its text for that channel and the
    // count would change.
    if (!kovra::platform::debugChannelListening()) {
        int count = -1;
        EXPECT_EQ(kovra::logMessage("x%n", &count), 0);  // no file open: nothing formatted
        EXPECT_EQ(count, -1);
    }
    // The first file was closed (its buffered line is on disk) and got nothing later.
    const std::vector<std::string> lines = readLines(file);
    ASSERT_EQ(lines.size(), 1u);
    expectLine(lines[0], "before");
}

TEST_F(LogFileTest, ClosingWithoutAFileAndEmptyPath) {
    // Closing is allowed when no file is open and may be repeated, with 0 each time. Only a null
    // pointer means closing: an empty path is an attempt to open a file, and it fails.
    EXPECT_EQ(kovra::setLogFile(nullptr), 0);
    EXPECT_EQ(kovra::setLogFile(nullptr), 0);
    EXPECT_EQ(kovra::setLogFile(L""), -1);
}

TEST_F(LogFileTest, WidePathIsOpenedByItsUtf8Name) {
    const std::string utf8Name = path("l\xc3\xb6g\xe2\x82\xac.log");
    // The same name as above in wide characters: the file is created under this form and then
    // looked up by its UTF-8 bytes, so a wrong conversion on the way would leave nothing to read.
    const std::wstring wideName = wide(dir_) + L"/l\u00f6g\u20ac.log";
    ASSERT_EQ(kovra::setLogFile(wideName.c_str()), 0);
    kovra::logMessage("named");
    ASSERT_EQ(kovra::setLogFile(nullptr), 0);
    const std::vector<std::string> lines = readLines(utf8Name);
    ASSERT_EQ(lines.size(), 1u);
    expectLine(lines[0], "named");
}

}  // namespace
