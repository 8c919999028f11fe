// The stream decoding: scan notifiers, frame search and header checks, byte
// order and the split into halves. Every buffer under test is a heap block of
// exactly the valid bytes, so a read or write past them shows up under the
// address sanitizer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "acquisition/frameFormat.h"
#include "caseName.h"
#include "logCapture.h"
#include "streamReferences.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies by iterator, so zero bytes inside the text survive and no terminating zero is added. The
// search is therefore given the bytes of the text and nothing more.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Shifts rather than copies memory, so the wire order comes out the same whatever the byte order
// of the host: 0x01020304 becomes 01 02 03 04.
void appendBigEndian(Bytes& bytes, std::uint32_t word) {
    bytes.push_back(static_cast<unsigned char>(word >> 24));
    bytes.push_back(static_cast<unsigned char>(word >> 16));
    bytes.push_back(static_cast<unsigned char>(word >> 8));
    bytes.push_back(static_cast<unsigned char>(word));
}

// A frame: sync pattern, the three header words, then the payload words.
Bytes frame(std::uint32_t firstWord, std::uint32_t payloadBytes, std::uint32_t timestamp,
            const std::vector<std::int32_t>& words = {}) {
    Bytes bytes(std::begin(kovra::syncPattern), std::end(kovra::syncPattern));
    appendBigEndian(bytes, firstWord);
    // The length goes in as given and is not compared with the words that follow. Tests use this
    // to build headers that announce more than is there, for example 524288 bytes with a single
    // word behind them.
    appendBigEndian(bytes, payloadBytes);
    appendBigEndian(bytes, timestamp);
    for (std::int32_t word : words) {
        appendBigEndian(bytes, static_cast<std::uint32_t>(word));
    }
    return bytes;
}

// A frame whose payload holds payloadBytes / 4 words numbered from 1.
Bytes frameWithPayload(std::uint32_t payloadBytes, std::uint32_t firstWord = 0, std::uint32_t timestamp = 0) {
    std::vector<std::int32_t> words(payloadBytes / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Numbering from 1 leaves no payload word all zero, though small numbers still have zero
        // bytes in front: word 1 is 00 00 00 01.
        words[i] = static_cast<std::int32_t>(i + 1);
    }
    Bytes bytes = frame(firstWord, payloadBytes, timestamp, words);
    // Fills up a length that is no multiple of 4: 10 bytes would be two words and two bytes of
    // 0x77. For a multiple of 4 the size is already right and nothing changes.
    bytes.resize(kovra::frameHeaderBytes + payloadBytes, 0x77);
    return bytes;
}

// A part begins at the summed length of the parts before it. The tests derive their expected frame
// offsets from that.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// --------------------------------------------------------------------------
// Scan notifiers

struct NotifierCase {
    const char* name;
    std::string input;  // all of it valid
    // When false, the returned number is not compared, and scanNumber in the table is just a
    // filler of 0.
    bool counted;
    std::int32_t scanNumber;
    // As long as the input: blanking overwrites bytes with '-' one for one and never shortens the
    // buffer.
    std::string after;  // the buffer after the search
    // True as soon as an "s_" stands in the searched text, even if no notifier is complete, as in
    // "markOnly". It stands for one line per search, not one per mark.
    bool foundLine;     // "found scan notifier" written
};

// The zero has to be joined as a single char. Inside a literal passed as const char* it would end
// the string, and everything behind it would be lost. withZero("ab", "s_3\r\n") has 2 + 1 + 5 = 8
// bytes.
std::string withZero(const char* before, const char* behind) { return std::string(before) + '\0' + behind; }

// The length is passed explicitly because the pattern is raw bytes without a terminating zero.
// This must stay above notifierCases, which copies it while the globals of this file are
// initialised in order of definition.
const std::string syncText(reinterpret_cast<const char*>(kovra::syncPattern), kovra::syncPatternBytes);

// Blanking covers one run, from the first mark to the line feed of the last complete notifier.
// "s_x s_5\r\n" is nine bytes and becomes nine dashes, stray mark included, while in
// "s_3\r\ns_4\r" only the first five go and the unfinished rest waits for more bytes. If nothing
// is counted, the text stays as it was.
const NotifierCase notifierCases[] = {
    {"twoNotifiersCountOnceWithTheLast", "s_3\r\ns_4\r\n", true, 4, "----------", true},
    {"singleNotifier", "s_17\r\n", true, 17, "------", true},
    {"notifierBehindZeroByteNotFound", withZero("ab", "s_3\r\n"), false, 0, withZero("ab", "s_3\r\n"), false},
    {"textBeforeZeroStillSearched", withZero("s_5\r\n", "s_6\r\n"), true, 5, withZero("-----", "s_6\r\n"), true},
    {"incompleteBehindCompleteStays", "s_3\r\ns_4\r", true, 3, "-----s_4\r", true},
    {"numberNotYetEnded", "s_4", false, 0, "s_4", true},
    {"lineFeedMissing", "s_4\r", false, 0, "s_4\r", true},
    {"markOnly", "xs_", false, 0, "xs_", true},
    {"noDigits", "s_\r\n", false, 0, "s_\r\n", true},
    {"signWithoutDigits", "s_-\r\n", false, 0, "s_-\r\n", true},
    // "%d" skips white space before the number, a line end too
    {"blankBeforeNumber", "s_ 5\r\n", true, 5, "------", true},
    {"whiteSpaceOfEveryKindBeforeNumber", "s_\t\r\n\v\f 8\r\n", true, 8, std::string(11, '-'), true},
    {"blankBeforeSign", "s_ -3\r\n", true, -3, "-------", true},
    {"blankAfterSignRejected", "s_- 3\r\n", false, 0, "s_- 3\r\n", true},
    {"whiteSpaceWithoutNumber", "s_ \r\n", false, 0, "s_ \r\n", true},
    {"bareLineFeedRejected", "s_5\n", false, 0, "s_5\n", true},
    {"strayMarkBeforeCountedIsBlanked", "s_x s_5\r\n", true, 5, "---------", true},
    {"overlappingMarks", "s_s_4\r\n", true, 4, "-------", true},
    {"textAroundKeptOutsideTheRun", "ab s_2\r\n cd", true, 2, "ab ----- cd", true},
    {"plusSign", "s_+7\r\n", true, 7, "------", true},
    {"negativeNumber", "s_-2\r\n", true, -2, "------", true},
    {"intMaxExact", "s_2147483647\r\n", true, INT32_MAX, std::string(14, '-'), true},
    {"intMinExact", "s_-2147483648\r\n", true, INT32_MIN, std::string(15, '-'), true},
    {"oneAboveIntMaxSaturates", "s_2147483648\r\n", true, INT32_MAX, std::string(14, '-'), true},
    {"hugeNumberSaturates", "s_" + std::string(40, '9') + "\r\n", true, INT32_MAX, std::string(44, '-'), true},
    {"hugeNegativeSaturates", "s_-" + std::string(40, '9') + "\r\n", true, INT32_MIN, std::string(45, '-'), true},
    {"noMark", "hello\r\n", false, 0, "hello\r\n", false},
    // A stray "s_" with digits in front of a frame: the line feeds of the sync
    // pattern behind it are not blanked.
    {"strayMarkKeepsSyncBytes", "s_3\r\ns_9" + syncText + "xyz", true, 3, "-----s_9" + syncText + "xyz", true},
    {"strayMarkAloneKeepsSyncBytes", "s_12" + syncText + "xyz", false, 0, "s_12" + syncText + "xyz", true},
};

// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const NotifierCase& c) { return out << c.name; }

class ScanNotifierSearch : public ::testing::TestWithParam<NotifierCase> {};

TEST_P(ScanNotifierSearch, CountsAndBlanksAsDescribed) {
    const NotifierCase& c = GetParam();
    kovratest::LogCapture log;
    // A copy of its own, since the search writes its blanks into the buffer and the table is
    // shared and const.
    Bytes buffer = bytesOf(c.input);
    const kovra::ScanNotifierResult result =
        kovra::reference::findScanNotifiers(buffer.data(), static_cast<std::uint32_t>(buffer.size()));

    EXPECT_EQ(result.counted, c.counted);
    if (c.counted) {
        EXPECT_EQ(result.scanNumber, c.scanNumber);
    }
    // Built from iterators, so the comparison runs over zero bytes and also covers what lies
    // behind them.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.after);
    EXPECT_EQ(log.count("KovraStreamer: found scan notifier"), c.foundLine ? 1 : 0);
    const std::string eventLine =
        "KovraStreamer: scan " + std::to_string(c.scanNumber) + ": setting scanComplete event";
    EXPECT_EQ(log.count(eventLine), c.counted ? 1 : 0);
    // The total rules out any further line. Two notifiers in one buffer still give two lines, one
    // for the mark and one for the event, because just the last number is reported.
    EXPECT_EQ(log.texts().size(), (c.foundLine ? 1u : 0u) + (c.counted ? 1u : 0u));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanNotifierSearch, ::testing::ValuesIn(notifierCases), kovratest::CaseName{});

TEST(ScanNotifierSearchOverTime, IncompleteNotifierCountsOnceWhole) {
    // Arrives in three reads: "s_3\r\ns_4", then "\r", then "\n".
    Bytes buffer = bytesOf("s_3\r\ns_4");
    // All 8 bytes are valid: five for "s_3\r\n" and three for "s_4". The first part is counted and
    // blanked, the second has no line end yet and must be left readable for the next call.
    kovra::ScanNotifierResult result = kovra::reference::findScanNotifiers(buffer.data(), 8);
    ASSERT_TRUE(result.counted);
    EXPECT_EQ(result.scanNumber, 3);

    // Appending may move the vector to a new block, which is why data() is asked for again at each
    // call instead of being kept.
    buffer.push_back('\r');
    result = kovra::reference::findScanNotifiers(buffer.data(), 9);
    EXPECT_FALSE(result.counted);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "-----s_4\r");

    buffer.push_back('\n');
    result = kovra::reference::findScanNotifiers(buffer.data(), 10);
    ASSERT_TRUE(result.counted);
    EXPECT_EQ(result.scanNumber, 4);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "----------");

    // Blanked text is never found again.
    EXPECT_FALSE(kovra::reference::findScanNotifiers(buffer.data(), 10).counted);
}

TEST(ScanNotifierSearchOverTime, BytesBeyondTheValidCountAreNeitherReadNorWritten) {
    // The buffer holds a whole notifier but only its first four bytes are valid.
    Bytes buffer = bytesOf("s_5\r\n");
    // Four bytes cover "s_5\r" and leave the line feed out. Here the fifth byte belongs to the
    // block, so the address sanitizer would not notice a read of it; a counted notifier would give
    // it away.
    EXPECT_FALSE(kovra::reference::findScanNotifiers(buffer.data(), 4).counted);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "s_5\r\n");
    EXPECT_FALSE(kovra::reference::findScanNotifiers(buffer.data(), 0).counted);
}

TEST(ScanNotifierSearchOverTime, NotifierBehindFrameFoundOnceFrameIsDropped) {
    // The zero bytes in the frame's header end the text search, as in
    // "notifierBehindZeroByteNotFound". The notifier therefore stays hidden until the frame in
    // front has been taken out.
    Bytes buffer = concat({frameWithPayload(16), bytesOf("s_8\r\n")});
    auto valid = static_cast<std::uint32_t>(buffer.size());
    EXPECT_FALSE(kovra::reference::findScanNotifiers(buffer.data(), valid).counted);

    const kovra::FrameSearchResult found = kovra::findFrame(buffer.data(), valid);
    ASSERT_EQ(found.outcome, kovra::FrameSearch::frameFound);
    // The frame takes 20 + 16 = 36 of the 41 bytes. Dropping it moves the notifier to offset 0,
    // and the returned count has to replace the old one, as the bytes behind it are stale.
    valid = kovra::dropLeadingBytes(buffer.data(), valid, static_cast<std::uint32_t>(kovra::frameEnd(found)));
    ASSERT_EQ(valid, 5u);
    const kovra::ScanNotifierResult result = kovra::reference::findScanNotifiers(buffer.data(), valid);
    ASSERT_TRUE(result.counted);
    EXPECT_EQ(result.scanNumber, 8);
}

// --------------------------------------------------------------------------
// Frame search and header

TEST(FrameSearch, TwentyBytesAreNotEnoughTwentyOneAre) {
    // 24 bytes in all: 8 of sync pattern, 12 of header words and 4 of payload. The count passed to
    // the search decides how many of them have "arrived".
    Bytes buffer = frameWithPayload(4);
    {
        kovratest::LogCapture log;
        EXPECT_EQ(kovra::findFrame(buffer.data(), 20).outcome, kovra::FrameSearch::noFrame);
        EXPECT_TRUE(log.texts().empty());
    }
    kovratest::LogCapture log;
    // With 21 valid bytes three of the four payload bytes are still to come. A found frame thus
    // means a good header, not a complete payload; a caller has to compare frameEnd with its valid
    // count before reading the words.
    const kovra::FrameSearchResult result = kovra::findFrame(buffer.data(), 21);
    EXPECT_EQ(result.outcome, kovra::FrameSearch::frameFound);
    EXPECT_EQ(result.frameStart, 0u);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"KovraStreamer: header syncd at 0",
                                                     "KovraStreamer: got header, looking for 4 bytes"}));
}

TEST(FrameSearch, NeedsTheHeaderAndOneByteBehindItAtAnyOffset) {
    const Bytes buffer = concat({bytesOf("noise!!"), frameWithPayload(8)});
    // Sync at 7: found from 28 valid bytes on, not with 27.
    EXPECT_EQ(kovra::findFrame(buffer.data(), 27).outcome, kovra::FrameSearch::noFrame);
    // The smallest count that works is 7 bytes of noise, 20 of header and 1 of payload.
    const kovra::FrameSearchResult result = kovra::findFrame(buffer.data(), 28);
    ASSERT_EQ(result.outcome, kovra::FrameSearch::frameFound);
    EXPECT_EQ(result.frameStart, 7u);
}

TEST(FrameSearch, HeaderFieldsAndFrameLength) {
    // 00 00 00 40 at frame offset 12: 64 bytes, 16 words, a frame of 84 bytes.
    const Bytes buffer = frameWithPayload(64, 0x01020304u, 0x80000000u);
    // Checks the test's own frame before the search is judged by it: offset 12 is behind 8 bytes
    // of sync pattern and the 4 of the first word.
    ASSERT_EQ(buffer[12], 0x00);
    ASSERT_EQ(buffer[15], 0x40);
    const kovra::FrameSearchResult result = kovra::findFrame(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    ASSERT_EQ(result.outcome, kovra::FrameSearch::frameFound);
    // Four different bytes, so a wrong byte order shows: reversed, the word would read 0x04030201.
    EXPECT_EQ(result.header.firstWord, 0x01020304);
    EXPECT_EQ(result.header.payloadBytes, 64);
    EXPECT_EQ(result.header.wordCount, 16u);
    EXPECT_EQ(kovra::frameEnd(result), 84u);
    // A timestamp of 80 00 00 00 is a count like any other: all 32 bits kept.
    EXPECT_EQ(result.header.timestamp, 0x80000000u);
}

TEST(FrameSearch, TimestampNeverMakesAHeaderBad) {
    // The first and last bit patterns on either side of the sign bit, and all bits set. In the
    // other two header words a set top bit counts as negative and gets the header rejected; here
    // it must not.
    for (std::uint32_t timestamp : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        const Bytes buffer = frameWithPayload(16, 1, timestamp);
        const kovra::FrameSearchResult result =
            kovra::findFrame(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        ASSERT_EQ(result.outcome, kovra::FrameSearch::frameFound) << timestamp;
        EXPECT_EQ(result.header.timestamp, timestamp);
    }
}

TEST(FrameSearch, TwoFramesLowerOffsetFirstSecondAfterTheDrop) {
    // 36 bytes and 52 bytes, with different values in the header fields, so that a result mixing
    // up the two frames cannot pass.
    Bytes buffer = concat({frameWithPayload(16, 11, 100), frameWithPayload(32, 22, 200)});
    auto valid = static_cast<std::uint32_t>(buffer.size());
    const kovra::FrameSearchResult first = kovra::findFrame(buffer.data(), valid);
    ASSERT_EQ(first.outcome, kovra::FrameSearch::frameFound);
    EXPECT_EQ(first.frameStart, 0u);
    EXPECT_EQ(first.header.firstWord, 11);
    EXPECT_EQ(first.header.timestamp, 100u);

    // 88 - 36 = 52 bytes remain, and the second frame now starts at offset 0.
    valid = kovra::dropLeadingBytes(buffer.data(), valid, static_cast<std::uint32_t>(kovra::frameEnd(first)));
    EXPECT_EQ(valid, 52u);
    const kovra::FrameSearchResult second = kovra::findFrame(buffer.data(), valid);
    ASSERT_EQ(second.outcome, kovra::FrameSearch::frameFound);
    EXPECT_EQ(second.frameStart, 0u);
    EXPECT_EQ(second.header.firstWord, 22);
    EXPECT_EQ(second.header.payloadBytes, 32);
    EXPECT_EQ(second.header.timestamp, 200u);
}

TEST(FrameSearch, SyncPatternNeedsAllEightBytes) {
    Bytes almost = {0x05, 0x05, 0x05, 0x05, 0x0A, 0x0A, 0x0A, 0x0B};
    // Padded well past the 21 bytes that a search needs, so the wrong eighth byte is the reason
    // for finding nothing and not a lack of data.
    almost.resize(40, 0);
    EXPECT_EQ(kovra::findFrame(almost.data(), 40).outcome, kovra::FrameSearch::noFrame);

    // One 05 too many in front: the pattern starts one byte later.
    const Bytes shifted = concat({Bytes{0x05}, frameWithPayload(8)});
    const kovra::FrameSearchResult result =
        kovra::findFrame(shifted.data(), static_cast<std::uint32_t>(shifted.size()));
    ASSERT_EQ(result.outcome, kovra::FrameSearch::frameFound);
    // The comparison at offset 0 fails only after several matching bytes. The search has to try
    // again at offset 1 and not behind the bytes that it has already compared.
    EXPECT_EQ(result.frameStart, 1u);
}

struct RejectCase {
    const char* name;
    std::uint32_t firstWord;
    // Unsigned so that the table can hold any bit pattern; the header reads it as signed, which
    // makes 0xFFFFFFF0 a length of -16.
    std::uint32_t payloadBytes;
    kovra::FrameSearch outcome;
    // The last of the three lines that a rejected header logs.
    const char* line;
};

// Negative fields are a bad header; a length that is positive but over the limit has an outcome of
// its own. 524292 is the next whole word above the largest accepted payload, 524288 bytes.
const RejectCase rejectCases[] = {
    {"negativeFirstWord", 0x80000000u, 16, kovra::FrameSearch::badHeader, "KovraStreamer: bad header"},
    {"negativePayloadBytes", 0, 0xFFFFFFF0u, kovra::FrameSearch::badHeader, "KovraStreamer: bad header"},
    {"payloadTooLarge", 0, 524292, kovra::FrameSearch::payloadTooLarge, "KovraStreamer: payload too large 524292"},
    {"payloadFarTooLarge", 0, 0x7FFFFFFFu, kovra::FrameSearch::payloadTooLarge,
     "KovraStreamer: payload too large 2147483647"},
};

std::ostream& operator<<(std::ostream& out, const RejectCase& c) { return out << c.name; }

class RejectedHeader : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectedHeader, IsLoggedAndOnlyItsSyncPatternDropped) {
    const RejectCase& c = GetParam();
    // The rejected header claims a payload that would swallow the good frame
    // right behind it; the search must go on behind the sync pattern instead.
    Bytes buffer = concat({bytesOf("xyz"), frame(c.firstWord, c.payloadBytes, 5), frameWithPayload(16, 7, 9)});
    // 3 bytes of text, 20 of rejected header and 36 of good frame: 59.
    auto valid = static_cast<std::uint32_t>(buffer.size());
    {
        kovratest::LogCapture log;
        const kovra::FrameSearchResult rejected = kovra::findFrame(buffer.data(), valid);
        EXPECT_EQ(rejected.outcome, c.outcome);
        EXPECT_EQ(rejected.frameStart, 3u);
        // 3 + 8 = 11: the text in front and the sync pattern go, the three header words stay and
        // are searched again. Dropping by the claimed length would lose the good frame.
        EXPECT_EQ(rejected.bytesToDrop, 3u + kovra::syncPatternBytes);
        // Nothing of a rejected header is handed on.
        EXPECT_EQ(rejected.header.payloadBytes, 0);
        EXPECT_EQ(rejected.header.wordCount, 0u);
        EXPECT_EQ(rejected.header.timestamp, 0u);
        const std::vector<std::string> lines = log.texts();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "KovraStreamer: header syncd at 3");
        // The length is logged before it is checked, and as a signed number: 0xFFFFFFF0 appears as
        // "-16 bytes".
        EXPECT_EQ(lines[1], "KovraStreamer: got header, looking for " +
                                std::to_string(static_cast<std::int32_t>(c.payloadBytes)) + " bytes");
        EXPECT_EQ(lines[2], c.line);
    }
    // findFrame has left the buffer alone, so this starts from the same 59 bytes. seekFrame does
    // the dropping itself and lowers valid through the reference: 59 - 11 = 48, with the good
    // frame behind the 12 leftover bytes.
    const kovra::FrameSearchResult found = kovra::reference::seekFrame(buffer.data(), valid);
    ASSERT_EQ(found.outcome, kovra::FrameSearch::frameFound);
    EXPECT_EQ(valid, 12u + 36u);  // the rejected header's 12 words and the good frame
    EXPECT_EQ(found.frameStart, 12u);
    EXPECT_EQ(found.header.firstWord, 7);
    EXPECT_EQ(found.header.timestamp, 9u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RejectedHeader, ::testing::ValuesIn(rejectCases), kovratest::CaseName{});

TEST(FrameSearch, LargestPayloadIsAccepted) {
    // Just 24 bytes for an announced 524288. That is enough, because the search judges the header
    // and needs no more than one byte behind it.
    const Bytes buffer = frame(0, 524288, 0, {1});
    const kovra::FrameSearchResult result = kovra::findFrame(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    ASSERT_EQ(result.outcome, kovra::FrameSearch::frameFound);
    EXPECT_EQ(result.header.wordCount, 131072u);
    // 131072 words are 65536 pairs, 32768 for each half. The payload limit and the limit on pairs
    // must agree, or an accepted frame could hold more samples than a half may have.
    EXPECT_EQ(kovra::pairsPerHalf(result.header.wordCount), kovra::maxPairsPerHalf);
}

TEST(FrameSearch, SeekFrameEndsWithNothingWhenOnlyRejectedHeadersWait) {
    // 20 + 20 + 4 = 44 bytes. The first rejection drops 8 and leaves 36; the second sync pattern
    // is then at offset 12, so 20 more go and 16 remain.
    Bytes buffer = concat({frame(0x80000000u, 0, 0), frame(0, 0xFFFFFFFFu, 0), bytesOf("tail")});
    auto valid = static_cast<std::uint32_t>(buffer.size());
    EXPECT_EQ(kovra::reference::seekFrame(buffer.data(), valid).outcome, kovra::FrameSearch::noFrame);
    EXPECT_EQ(valid, 12u + 4u);  // behind the second sync pattern
}

TEST(FrameSearch, DropLeadingBytesMovesTheRestDown) {
    Bytes buffer = bytesOf("abcdef");
    EXPECT_EQ(kovra::dropLeadingBytes(buffer.data(), 6, 2), 4u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "cdef");
    EXPECT_EQ(kovra::dropLeadingBytes(buffer.data(), 4, 4), 0u);
    // Asking for more than there is empties the buffer. A plain unsigned 4 - 9 would wrap to
    // 4294967291 valid bytes.
    EXPECT_EQ(kovra::dropLeadingBytes(buffer.data(), 4, 9), 0u);
}

// Whatever arrives, nothing outside the valid bytes is touched (the sanitizer
// build watches the exact-size blocks) and every frame handed on fits its
// limits. Random bytes seeded with sync patterns and notifier text.
TEST(StreamDecoding, ArbitraryBytesStayInBoundsAndYieldOnlyCheckedHeaders) {
    // A fixed seed, and the sequence of mt19937 is laid down by the C++ standard, so a failing
    // round comes back on the next run.
    std::mt19937 random(12345);
    // Random bytes alone would hardly ever form an eight-byte sync pattern or a notifier. These
    // pieces make whole, broken and overlapping ones likely, with signs, zero bytes and numbers
    // beyond 32 bits among them.
    const std::string pieces[] = {syncText, "s_", "\r\n", "s_42\r\n", std::string(1, '\0'), "-7", "9999999999"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // 0 to 11 parts. With none the buffer is empty and both searches get a count of 0.
        const int parts = static_cast<int>(random() % 12);
        for (int p = 0; p < parts; ++p) {
            if (random() % 2 == 0) {
                text += pieces[random() % std::size(pieces)];
            } else {
                text += static_cast<char>(random() % 256);
            }
        }
        Bytes buffer = bytesOf(text);
        auto valid = static_cast<std::uint32_t>(buffer.size());
        const kovra::ScanNotifierResult notifier = kovra::reference::findScanNotifiers(buffer.data(), valid);
        if (notifier.counted) {
            // A counted notifier is at least five bytes long ("s_5\r\n"), and all of them are
            // blanked.
            ASSERT_NE(std::string(buffer.begin(), buffer.end()).find('-'), std::string::npos);
        }
        // Works on the buffer as the notifier search left it, blanks included.
        const kovra::FrameSearchResult result = kovra::reference::seekFrame(buffer.data(), valid);
        ASSERT_LE(valid, buffer.size());
        if (result.outcome == kovra::FrameSearch::frameFound) {
            // Strictly less: at least one byte behind the header is among the valid ones.
            ASSERT_LT(result.frameStart + kovra::frameHeaderBytes, valid);
            ASSERT_GE(result.header.firstWord, 0);
            ASSERT_GE(result.header.payloadBytes, 0);
            ASSERT_LE(result.header.payloadBytes, kovra::maxPayloadBytes);
        } else {
            // seekFrame steps over rejected headers by itself, so badHeader and payloadTooLarge
            // must not come out of it.
            ASSERT_EQ(result.outcome, kovra::FrameSearch::noFrame);
        }
    }
}

// --------------------------------------------------------------------------
// Byte order and split

TEST(SwapToHostOrder, ConvertsInPlaceAtAnUnalignedAddress) {
    // Three words between two guard bytes of 0xEE, which show a swap that starts too early or runs
    // too far.
    Bytes buffer = {0xEE, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00, 0xEE};
    unsigned char* words = buffer.data() + 1;
    EXPECT_EQ(kovra::reference::swapToHostOrder(words, 3), words);
    const std::uint32_t expected[] = {0x12345678u, 0xFFFFFFFEu, 0x80000000u};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t word;
        // Copied out because reading a std::uint32_t through a misaligned pointer is undefined
        // behaviour.
        std::memcpy(&word, words + 4 * i, 4);
        EXPECT_EQ(word, expected[i]) << i;
    }
    EXPECT_EQ(buffer.front(), 0xEE);
    EXPECT_EQ(buffer.back(), 0xEE);
}

// Host-order words from a frame's payload, placed at an odd offset so that
// every word is misaligned.
struct HostPayload {
    Bytes block;
    // Points into block, one byte from its start. Moving the struct keeps it valid, as the heap
    // block moves along; a copy would still point into the block of the original.
    unsigned char* words;
};

HostPayload hostPayload(const std::vector<std::int32_t>& values) {
    HostPayload payload;
    payload.block.resize(1 + 4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::memcpy(payload.block.data() + 1 + 4 * i, &values[i], 4);
    }
    // Set after the resize, which allocates the block; an earlier pointer would not refer to it.
    payload.words = payload.block.data() + 1;
    return payload;
}

// Even and odd refer to the place of a word within the payload: each pair has its first word in an
// Even vector and its second in the matching Odd one.
struct Split {
    std::vector<std::int32_t> forwardEven, forwardOdd, reverseEven, reverseOdd;
};

Split split(const std::vector<std::int32_t>& words) {
    const HostPayload payload = hostPayload(words);
    const auto wordCount = static_cast<std::uint32_t>(words.size());
    const std::uint32_t q = kovra::pairsPerHalf(wordCount);
    // One entry more than the q samples that belong there. The -99 in it must survive; it cannot
    // be mistaken for a sample, since the test words are all different from it.
    Split result{std::vector<std::int32_t>(q + 1, -99), std::vector<std::int32_t>(q + 1, -99),
                 std::vector<std::int32_t>(q + 1, -99), std::vector<std::int32_t>(q + 1, -99)};
    kovra::reference::splitForwardHalf(payload.words, wordCount, result.forwardEven.data(), result.forwardOdd.data());
    kovra::reference::splitReverseHalf(payload.words, wordCount, result.reverseEven.data(), result.reverseOdd.data());
    return result;
}

struct SplitCase {
    const char* name;
    std::uint32_t wordCount;
    // Pairs per half, wordCount / 4 rounded down: 14 words give 3.
    std::uint32_t q;
    // wordCount / 2 rounded down, which can be one more than the 2q points that the halves fill:
    // 14 words give 7 points, of which 6 are filled.
    std::uint32_t points;
};

const SplitCase splitCases[] = {
    {"sixteenBytesGiveTwoPoints", 4, 1, 2}, {"threePairsPerHalf", 12, 3, 6},
    {"fivePairsPerHalf", 20, 5, 10},        {"eightBytesOverSixteen", 14, 3, 7},  // 16q + 8 bytes: one point uncovered
    {"fourBytesOverSixteen", 13, 3, 6},                                           // 16q + 4 bytes
    {"lessThanOnePair", 3, 0, 1},
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }

class PayloadSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PayloadSplit, MapsWordsToForwardAndReverseHalves) {
    const SplitCase& c = GetParam();
    ASSERT_EQ(kovra::pairsPerHalf(c.wordCount), c.q);
    ASSERT_EQ(kovra::interferogramPoints(c.wordCount), c.points);
    // Word k holds 1000 + k, negatives every third word to catch sign slips.
    std::vector<std::int32_t> words(c.wordCount);
    for (std::uint32_t k = 0; k < c.wordCount; ++k) {
        // k = 0, 1, 2 give 1000, 1001, -1002. All values differ, so a sample taken from the wrong
        // word cannot match by chance.
        words[k] = (k % 3 == 2 ? -1 : 1) * static_cast<std::int32_t>(1000 + k);
    }
    const Split s = split(words);
    for (std::uint32_t i = 0; i < c.q; ++i) {
        EXPECT_EQ(s.forwardEven[i], words[2 * i]) << i;
        EXPECT_EQ(s.forwardOdd[i], words[2 * i + 1]) << i;
        // The reverse half counts back from the end of the payload, not from the middle. With 14
        // words and q = 3 it takes words 12 and 13, then 10 and 11, then 8 and 9; the forward half
        // takes 0 to 5, and words 6 and 7 go unused. With 13 words its pairs start at odd places:
        // 11, 9 and 7.
        EXPECT_EQ(s.reverseEven[i], words[c.wordCount - 2 - 2 * i]) << i;
        EXPECT_EQ(s.reverseOdd[i], words[c.wordCount - 1 - 2 * i]) << i;
    }
    // Exactly q samples written.
    EXPECT_EQ(s.forwardEven[c.q], -99);
    EXPECT_EQ(s.reverseOdd[c.q], -99);
}

INSTANTIATE_TEST_SUITE_P(Cases, PayloadSplit, ::testing::ValuesIn(splitCases), kovratest::CaseName{});

TEST(PayloadSplit, LastPairGivesPointQAndPairQGivesPoint2qMinus1) {
    // q = 3: pairs 0..5; the reverse half stores point q + i at pair 5 - i.
    const std::vector<std::int32_t> words = {10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61};
    const Split s = split(words);
    EXPECT_EQ(s.reverseEven[0], 60);  // last pair -> point q
    EXPECT_EQ(s.reverseOdd[0], 61);
    EXPECT_EQ(s.reverseEven[2], 40);  // pair q -> point 2q - 1
    EXPECT_EQ(s.reverseOdd[2], 41);
    // Forward pairs keep their order, and comparing whole vectors includes the guard entry behind
    // the three samples.
    EXPECT_EQ(s.forwardEven, (std::vector<std::int32_t>{10, 20, 30, -99}));
    EXPECT_EQ(s.forwardOdd, (std::vector<std::int32_t>{11, 21, 31, -99}));
}

TEST(PayloadSplit, SixteenBytePayloadFromTheWire) {
    // Whole path of one frame: found, swapped in place, split.
    Bytes buffer = concat({bytesOf("s_"), frame(0, 16, 0, {-1, 2, 300000, -40000}), Bytes{0x42}});
    const kovra::FrameSearchResult found = kovra::findFrame(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    ASSERT_EQ(found.outcome, kovra::FrameSearch::frameFound);
    // The search is content with one payload byte, so this must hold before the swap touches all
    // 16. The sync pattern is at offset 2, the payload at 22 and its end at 38, of 39 bytes.
    ASSERT_GE(buffer.size(), kovra::frameEnd(found));
    unsigned char* payload =
        kovra::reference::swapToHostOrder(buffer.data() + found.frameStart + kovra::frameHeaderBytes,
                                          found.header.wordCount);
    // Room for exactly one sample, as 4 words give one pair per half.
    std::int32_t even[1] = {}, odd[1] = {};
    kovra::reference::splitForwardHalf(payload, found.header.wordCount, even, odd);
    EXPECT_EQ(even[0], -1);  // point 0 from words 0 and 1
    EXPECT_EQ(odd[0], 2);
    // Writes into the same two variables, so the forward values have to be checked before this
    // call.
    kovra::reference::splitReverseHalf(payload, found.header.wordCount, even, odd);
    EXPECT_EQ(even[0], 300000);  // point 1 from words 2 and 3
    EXPECT_EQ(odd[0], -40000);
    EXPECT_EQ(kovra::interferogramPoints(found.header.wordCount), 2u);
    // The byte right behind the payload is unchanged: the swap in place stopped after the fourth
    // word.
    EXPECT_EQ(buffer.back(), 0x42);
}

TEST(PayloadSplit, PointThatNoPairCoversHoldsZero) {
    // 16q + 8 bytes with q = 3: 14 words, 7 points, point 6 covered by no pair.
    std::vector<double> interferogram(8, 5.0);
    // Points 0 to 5 come from the two halves, so point 6 would keep whatever an earlier frame left
    // in the array. Entry 7 lies beyond the interferogram and must keep its 5.
    kovra::zeroUncoveredPoints(interferogram.data(), 14);
    EXPECT_EQ(interferogram, (std::vector<double>{5, 5, 5, 5, 5, 5, 0, 5}));

    // Whole multiples of 16 bytes and 16q + 4 leave everything alone.
    for (std::uint32_t wordCount : {12u, 13u, 0u}) {
        // 12 and 13 words both have 6 points and 3 pairs per half, so every point is covered; 0
        // words have no points at all.
        std::vector<double> full(8, 5.0);
        kovra::zeroUncoveredPoints(full.data(), wordCount);
        EXPECT_EQ(full, std::vector<double>(8, 5.0)) << wordCount;
    }
    std::vector<double> tiny(2, 5.0);
    // Here q is 0, so the uncovered point is the first one, index 0.
    kovra::zeroUncoveredPoints(tiny.data(), 2);  // 8 bytes: one point, no pair
    EXPECT_EQ(tiny, (std::vector<double>{0, 5}));
}

}  // namespace
