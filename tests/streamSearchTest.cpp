// The loop's incremental notifier and frame search against the whole-buffer
// searches: the same streams, fed in reads of every size the tricky places
// need, must give after every read the same results, bytes and log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/frameFormat.h"
#include "caseName.h"
#include "frameEncoder.h"
#include "logCapture.h"
#include "streamReferences.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Feeds each test stream, in reads of a fixed size, to two copies of a receive buffer and searches
// one incrementally and the other from its start. After every read the notifier result, frame
// result, valid count, buffer bytes and log lines of the two must agree. Receiver plays the part
// of the loop: it appends a read, runs one search step, and drops a frame once all its bytes are
// there. The reference search defines what is expected, so the table holds only streams and no
// results.
const std::string sync = "\x05\x05\x05\x05\x0A\x0A\x0A\x0A";

std::string frame(std::vector<std::int32_t> words) { return kovrasim::encodeFrame(3, 99, words); }
std::string badHeader() { return kovrasim::encodeFrameHeader({1, -16, 5}); }

struct SearchCase {
    const char* name;
    std::string stream;
};

// GoogleTest prints a failing parameter through this operator; the name is readable where the
// stream's raw bytes would not be.
std::ostream& operator<<(std::ostream& out, const SearchCase& c) { return out << c.name; }

// The receive buffer twice: searched incrementally and searched whole.
class Receiver {
public:
    // The capacity is the length of the whole stream. Bytes are only appended or dropped, so
    // receive never writes past the end and needs no check.
    explicit Receiver(std::size_t capacity) : incremental_(capacity), whole_(capacity) {}

    void receive(const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), incremental_.begin() + valid_);
        std::copy(bytes.begin(), bytes.end(), whole_.begin() + valid_);
        valid_ += static_cast<std::uint32_t>(bytes.size());
    }

    // One lookingForHeader step on both; the awaited payload is dropped once
    // it is complete, as the loop drops a processed frame.
    void step(const std::string& where) {
        // While a payload is awaited, no search runs. Once the frame's last byte is in, the frame
        // is dropped and the same step goes on to search the bytes behind it.
        if (awaitedEnd_ != 0) {
            if (valid_ < awaitedEnd_) return;
            dropFrame();
        }
        std::vector<std::string> incrementalLines;
        std::vector<std::string> wholeLines;
        kovra::ScanNotifierResult seen;
        kovra::ScanNotifierResult expected;
        kovra::FrameSearchResult found;
        kovra::FrameSearchResult frame;
        // Each search gets a count of its own, so a change made by one cannot feed the other; the
        // two are compared afterwards.
        std::uint32_t validIncremental = valid_;
        {
            // Each capture lives in its own block, so the first has ended before the reference
            // search logs anything and the two sets of lines stay apart.
            kovratest::LogCapture log;
            seen = search_.findScanNotifiers(incremental_.data(), valid_);
            // With fewer bytes than a header there is no frame search on either side, and both
            // results keep their initial state.
            if (valid_ >= kovra::frameHeaderBytes) found = search_.seekFrame(incremental_.data(), validIncremental);
            incrementalLines = log.texts();
        }
        {
            kovratest::LogCapture log;
            expected = kovra::reference::findScanNotifiers(whole_.data(), valid_);
            if (valid_ >= kovra::frameHeaderBytes) frame = kovra::reference::seekFrame(whole_.data(), valid_);
            wholeLines = log.texts();
        }
        ASSERT_EQ(seen.counted, expected.counted) << where;
        if (expected.counted) {
            EXPECT_EQ(seen.scanNumber, expected.scanNumber) << where;
        }
        ASSERT_EQ(validIncremental, valid_) << where;
        EXPECT_EQ(found.outcome, frame.outcome) << where;
        EXPECT_EQ(found.frameStart, frame.frameStart) << where;
        EXPECT_EQ(found.header.payloadBytes, frame.header.payloadBytes) << where;
        // The results could agree while the buffers differ, because a search may rewrite bytes in
        // place, such as blanking a stray mark.
        ASSERT_TRUE(std::equal(incremental_.begin(), incremental_.begin() + valid_, whole_.begin())) << where;
        EXPECT_EQ(incrementalLines, wholeLines) << where;
        if (frame.outcome == kovra::FrameSearch::frameFound) {
            awaitedEnd_ = static_cast<std::uint32_t>(kovra::frameEnd(frame));
            if (valid_ >= awaitedEnd_) dropFrame();
        }
    }

private:
    void dropFrame() {
        // The first call's return value is left unused because valid_ must keep the old count
        // until both copies are shortened. The search carries progress from read to read, and that
        // no longer fits once the bytes have moved, so it restarts.
        kovra::dropLeadingBytes(whole_.data(), valid_, awaitedEnd_);
        valid_ = kovra::dropLeadingBytes(incremental_.data(), valid_, awaitedEnd_);
        search_.restart();
        awaitedEnd_ = 0;
    }

    Bytes incremental_;
    Bytes whole_;
    std::uint32_t valid_ = 0;
    // Offset just past the last byte of the frame being awaited; 0 means that none is.
    std::uint32_t awaitedEnd_ = 0;
    kovra::StreamSearch search_;
};

class StreamSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StreamSearchTest, FindsWhatTheWholeBufferSearchFindsAfterEveryRead) {
    const std::string& stream = GetParam().stream;
    for (std::size_t readSize : {1, 2, 3, 5, 7, 13, 64, 1000}) {
        // A new Receiver for each read size, so no search state carries over. The last read may be
        // short: six bytes in reads of 5 arrive as 5 and 1.
        Receiver receiver(stream.size());
        for (std::size_t at = 0; at < stream.size(); at += readSize) {
            receiver.receive(stream.substr(at, readSize));
            receiver.step("read size " + std::to_string(readSize) + ", after byte " +
                          std::to_string(std::min(at + readSize, stream.size())));
            // A fatal assertion inside step only leaves step, so without this check the loop would
            // go on with buffers that already differ.
            if (HasFatalFailure()) return;
        }
    }
}

// The runs of 30 and 25 digits exceed any 64-bit integer. The zero byte is appended as a string of
// its own because a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamSearchTest,
    ::testing::Values(
        SearchCase{"oneNotifier", "s_12\r\n"}, SearchCase{"notifiersInOneAndLaterReads", "s_3\r\ns_4\r\nxx s_5\r\n"},
        SearchCase{"strayMarkBeforeCountedIsBlanked", "s_x s_5\r\nab"},
        SearchCase{"strayMarksAroundCounted", "s_x s_1\r\ns_y s_2\r\n s_"},
        SearchCase{"overlappingMarks", "ss_s_4\r\n"},
        SearchCase{"longNumberSaturates", "s_-" + std::string(30, '9') + "\r\ns_" + std::string(25, '7') + "\r\n"},
        SearchCase{"signsAndDeadEnds", "s_-\r\ns_+7\r\ns_5\rx s_5\n s_ 5\r\n s_6\r\n"},
        // white space between the mark and the number, a line end among it too
        SearchCase{"whiteSpaceBeforeTheNumber", "s_ 5\r\ns_\t\r\n 6\r\ns_  -7\r\ns_ x\r\n"},
        SearchCase{"whiteSpaceOnlyAfterTheMark", "s_   \r\n" + frame({1, 2, 3, 4})},
        SearchCase{"zeroByteEndsTheText", std::string("s_1\r\nab s_2", 11) + std::string(1, '\0') + "\r\ns_3\r\n"},
        SearchCase{"notifiersThenFrame", "s_1\r\ns_2\r\n" + frame({1, 2, 3, 4, 5, 6, 7, 8}) + "s_1\r\n"},
        SearchCase{"badHeaderThenFrame", "s_1\r\n" + badHeader() + "s_2\r\n" + frame({9, 9, 9, 9})},
        SearchCase{"syncBytesAndNoise", std::string(40, '\x05') + sync.substr(0, 7) + "x" + sync + "\x01\x02" +
                                            std::string(30, 's') + frame({1, 1, 2, 2})},
        SearchCase{"markInsidePendingDigitsNeverCounts", "s_12s_34\r\n" + frame({4, 3, 2, 1}) + "s_7\r\n"},
        SearchCase{"twoFramesBackToBack", frame({1, 2, 3, 4}) + frame({5, 6, 7, 8}) + "s_9\r\n"}),
    kovratest::CaseName{});

}  // namespace
