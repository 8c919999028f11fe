// The simulator's data stream: the frame format it writes, the interferogram it
// synthesises, and what a raw loopback client receives after "start", with each
// selectable fault. Acquisition tests of the library rely on all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "caseName.h"
#include "frameEncoder.h"
#include "instrumentSimulator.h"
#include "interferogramSynth.h"
#include "rawLoopbackClient.h"
#include "scanPlan.h"

namespace {

using kovrasim::Behaviour;
using kovrasim::FrameChunking;
using kovrasim::FrameHeader;
using kovrasim::InstrumentSimulator;
using kovrasim::kFrameHeaderBytes;
using kovratest::RawLoopbackClient;

// Upper bound for things that should arrive; a wait ends as soon as they do, so a generous value
// costs time only in a failing test.
constexpr int kArrivalMs = 5000;
// Time spent listening for things that should not arrive. It is waited out in full, so a larger
// value slows each test that uses it.
constexpr int kQuietMs = 300;

// Builds strings that contain null bytes, which a plain literal would end at. The cast keeps the
// low eight bits, so 0xFF becomes the byte FF whether or not char is signed.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out.push_back(static_cast<char>(v));
    return out;
}

// ---------------------------------------------------------------------------
// Frame format

TEST(FrameEncoderTest, HeaderIsSyncThenThreeBigEndianWords) {
    // The three fields are counter, payload length and timestamp. The timestamp has four different
    // bytes, so a wrong byte order cannot go unnoticed.
    EXPECT_EQ(kovrasim::encodeFrameHeader({1, 64, 0x01020304u}),
              bytes({5, 5, 5, 5, 10, 10, 10, 10, 0, 0, 0, 1, 0, 0, 0, 0x40, 1, 2, 3, 4}));
    // Skips the eight sync bytes. Negative values appear in two's complement, -16 as FF FF FF F0,
    // and a timestamp with its top bit set comes through unchanged.
    EXPECT_EQ(kovrasim::encodeFrameHeader({-1, -16, 0x80000000u}).substr(8),
              bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x80, 0, 0, 0}));
}

TEST(FrameEncoderTest, FrameCarriesItsPayloadLengthAndWords) {
    // The smallest 32-bit value is written as a subtraction because 0x80000000 is an unsigned
    // literal, and a braced list of signed words does not accept it.
    std::string frame = kovrasim::encodeFrame(7, 99, {1, -2, 0x7FFFFFFF, -0x7FFFFFFF - 1});
    ASSERT_EQ(frame.size(), kFrameHeaderBytes + 16);
    FrameHeader header;
    ASSERT_TRUE(kovrasim::decodeFrameHeader(frame, header));
    EXPECT_EQ(header.counter, 7);
    EXPECT_EQ(header.payloadBytes, 16);
    EXPECT_EQ(header.timestamp, 99u);
    // Words of the payload are big-endian like the header: 1 is 00 00 00 01 and -2 is FF FF FF FE.
    EXPECT_EQ(frame.substr(kFrameHeaderBytes, 8), bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(kovrasim::decodeWords(std::string_view(frame).substr(kFrameHeaderBytes)),
              (std::vector<std::int32_t>{1, -2, 0x7FFFFFFF, -0x7FFFFFFF - 1}));
}

TEST(FrameEncoderTest, DecodeRefusesShortOrUnsyncedBytes) {
    FrameHeader header;
    std::string frame = kovrasim::encodeFrameHeader({1, 16, 2});
    // One byte less than the 20 of a header.
    EXPECT_FALSE(kovrasim::decodeFrameHeader(std::string_view(frame).substr(0, 19), header));
    // Changes the last of the eight sync bytes, so a decoder that compares just the first few
    // would fail here.
    frame[7] = 0x0B;
    EXPECT_FALSE(kovrasim::decodeFrameHeader(frame, header));
}

TEST(FrameEncoderTest, ReverseHalfIsStoredBackToFront) {
    // Points 0, 1 forward; points 2, 3 (q + 0, q + 1) reverse.
    std::vector<std::int32_t> first = {10, 11, 12, 13};
    std::vector<std::int32_t> second = {20, 21, 22, 23};
    // The payload alternates between the channels. With four points per channel q is 2: the pairs
    // 10,20 and 11,21 run forward, then the second half starts from its end with 13,23 and 12,22.
    // channelsOf undoes this order.
    EXPECT_EQ(kovrasim::arrangePayload(first, second), (std::vector<std::int32_t>{10, 20, 11, 21, 13, 23, 12, 22}));
    // The last pair of the payload is point q.
    EXPECT_EQ(kovrasim::arrangePayload({1, 2}, {3, 4}), (std::vector<std::int32_t>{1, 3, 2, 4}));
    // A single point cannot be split into a forward and a reverse half, so the result is empty.
    EXPECT_TRUE(kovrasim::arrangePayload({1}, {2}).empty());
}

// ---------------------------------------------------------------------------
// The synthesised interferogram

std::size_t indexOfLargestMagnitude(const std::vector<std::int32_t>& values, std::size_t begin, std::size_t end) {
    // Searches from begin up to, but not including, end. The comparison is strict, so the first of
    // several equal values wins. Values are widened before abs, because the magnitude of the
    // smallest 32-bit integer does not fit in 32 bits.
    std::size_t best = begin;
    for (std::size_t i = begin; i < end; ++i)
        if (std::abs(static_cast<long long>(values[i])) > std::abs(static_cast<long long>(values[best]))) best = i;
    return best;
}

struct SynthCase {
    // Points in one half; each channel has 2 * q values.
    std::size_t q;
    // The position asked for within a half. One beyond the half is moved to its last point: 1000
    // with q = 16 gives 15.
    std::size_t burst;
    int scans;
    std::size_t expectedBurst;  // after clamping
};
std::string synthName(const ::testing::TestParamInfo<SynthCase>& info) {
    const SynthCase& c = info.param;
    // gtest accepts only letters, digits and underscores in a test name, and each name must be
    // unique, so it is built from the three inputs: q16_burst1000_scans1.
    return "q" + std::to_string(c.q) + "_burst" + std::to_string(c.burst) + "_scans" + std::to_string(c.scans);
}

class InterferogramSynthTest : public ::testing::TestWithParam<SynthCase> {};

TEST_P(InterferogramSynthTest, BurstSitsWhereAskedInBothHalves) {
    const SynthCase& c = GetParam();
    // The last number is the seed of the noise; a fixed one makes the limits below hold or fail
    // the same way on each run.
    kovrasim::TwoChannels channels = kovrasim::synthesizeInterferogram({c.q, c.burst, c.scans, 5});
    ASSERT_EQ(channels.first.size(), 2 * c.q);
    ASSERT_EQ(channels.second.size(), 2 * c.q);
    // Each half is searched by itself, since the burst appears once in each, at the same distance
    // from the start of the half.
    EXPECT_EQ(indexOfLargestMagnitude(channels.second, 0, c.q), c.expectedBurst);
    EXPECT_EQ(indexOfLargestMagnitude(channels.second, c.q, 2 * c.q), c.q + c.expectedBurst);
    for (std::size_t half : {std::size_t{0}, c.q}) {
        std::size_t at = half + c.expectedBurst;
        // The high-gain channel crosses 20000 at the burst, the low-gain one stays well below.
        EXPECT_GT(std::abs(channels.first[at]), 20000);
        EXPECT_LT(std::abs(channels.second[at]), 20000 * c.scans);
        // The amplitude grows with the number of scans, and the tolerance with it: for three scans
        // the value may be off by 2 * 3 + 2 = 8.
        EXPECT_NEAR(channels.second[at], c.scans * (kovrasim::kBurstAmplitude - 3), 2.0 * c.scans + 2);
        // Far from the burst the high-gain channel is in range.
        for (std::size_t i = half; i < half + c.q; ++i)
            if (i + 100 < at || i > at + 100) {
                // The distance test adds 100 on either side instead of subtracting it, because the
                // indices are unsigned and at - 100 would wrap for a burst near the start. In the
                // cases with 64 and 16 points no point is that far away, so nothing is checked
                // there.
                ASSERT_LT(std::abs(channels.first[i]), 20000) << "point " << i;
            }
    }
}

// The rows cover a single scan, a sum of three, a burst on the very first point and a burst beyond
// the half.
INSTANTIATE_TEST_SUITE_P(Shapes, InterferogramSynthTest,
                         ::testing::Values(SynthCase{4096, 1000, 1, 1000}, SynthCase{1024, 256, 3, 256},
                                           SynthCase{64, 0, 1, 0}, SynthCase{16, 1000, 1, 15}),
                         synthName);

// The first and third calls are identical, the second differs in the seed alone. Repeatable noise
// is what lets other tests rebuild a received frame and compare it byte for byte.
TEST(InterferogramSynthTest, NoiseDiffersBetweenFramesAndRepeatsForASeed) {
    auto a = kovrasim::synthesizeInterferogram({256, 100, 1, 1});
    auto b = kovrasim::synthesizeInterferogram({256, 100, 1, 2});
    auto again = kovrasim::synthesizeInterferogram({256, 100, 1, 1});
    EXPECT_NE(a.first, b.first);
    EXPECT_EQ(a.first, again.first);
    EXPECT_EQ(a.second, again.second);
}

// Without a sample the frames are, byte for byte, those the simulator has
// always sent: tests and hosts may have recorded them. The digests are the
// 64-bit FNV-1a of the frames as they were before samples existed.
std::uint64_t digestOf(std::string_view bytes) {
    std::uint64_t digest = 14695981039346656037ull;
    for (char c : bytes) {
        // The cast matters for bytes from 0x80 up: a signed char would be extended with ones and
        // change the upper 56 bits of the digest too.
        digest ^= static_cast<unsigned char>(c);
        // The product is meant to overflow; unsigned arithmetic keeps the low 64 bits, as the hash
        // requires. FNV-1a multiplies after the exclusive or, and the other order would give
        // different digests.
        digest *= 1099511628211ull;
    }
    return digest;
}

struct KeptFrameCase {
    const char* name;
    kovrasim::StartRequest request;
    // 20 bytes of header and 16 for each point asked for: 1024 points give 20 + 16384 = 16404.
    std::size_t bytes;
    std::uint64_t digest;
};
void PrintTo(const KeptFrameCase& c, std::ostream* out) { *out << c.name; }

class KeptFrameTest : public ::testing::TestWithParam<KeptFrameCase> {};

TEST_P(KeptFrameTest, FrameWithoutASampleKeepsItsBytes) {
    const KeptFrameCase& c = GetParam();
    // Counter 1 and timestamp 1234 are fixed because the header is part of the digest. A default
    // StreamBehaviour is used, so changing one of its defaults that shapes the frame also fails
    // this test.
    const std::string frame = kovrasim::buildFrame(c.request, kovrasim::StreamBehaviour{}, 1, 1234);
    // Checked apart from the digest, to tell a frame of the wrong length from one with different
    // contents.
    EXPECT_EQ(frame.size(), c.bytes);
    EXPECT_EQ(digestOf(frame), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KeptFrameTest,
    ::testing::Values(KeptFrameCase{"oneScan", {1, 1024, 0, 0}, 16404, 0x439a1f7076c7d8f9ull},
                      KeptFrameCase{"sixteenScans", {16, 8192, 0, 0}, 131092, 0x4f0a39279e7f31e9ull},
                      KeptFrameCase{"skipped", {3, 4096, 0, 200}, 65556, 0xcee25aea53c43414ull},
                      KeptFrameCase{"largest", {1, 32768, 0, 0}, 524308, 0x33a0e838854eb38cull}),
    kovratest::CaseName{});

// ---------------------------------------------------------------------------
// The plan of one "start": how the frame is cut into sends

struct ChunkingCase {
    const char* name;
    FrameChunking chunking;
    // They add up to 84 bytes in each case: a header of 20 and 4 points of 16 bytes.
    std::vector<std::size_t> frameSends;  // sizes of the frame's pieces
    // 1 makes the sender put out single bytes; 0 goes with pieces that are sent in one go.
    std::size_t bytesPerSend;             // of the last piece
};
void PrintTo(const ChunkingCase& c, std::ostream* out) { *out << c.name; }

class ScanPlanTest : public ::testing::TestWithParam<ChunkingCase> {};

TEST_P(ScanPlanTest, NotifiersThenTheFrameCutAsAsked) {
    const ChunkingCase& c = GetParam();
    kovrasim::StreamBehaviour behaviour;
    behaviour.chunking = c.chunking;
    // A value other than the default, so the delays below must come from this setting.
    behaviour.scanIntervalMs = 7;
    // Two scans of four points, without a skip.
    kovrasim::StartRequest request{2, 4, 0, 0};
    auto pieces = kovrasim::planScan(request, behaviour, 1, 1000);
    // One piece for each of the two notifiers, then those of the frame. Fatal, because the lines
    // below index into the list.
    ASSERT_EQ(pieces.size(), 2 + c.frameSends.size());
    EXPECT_EQ(pieces[0].bytes, "s_1\r\n");
    EXPECT_EQ(pieces[1].bytes, "s_2\r\n");
    EXPECT_EQ(pieces[0].delay, std::chrono::milliseconds(7));
    EXPECT_EQ(pieces[1].delay, std::chrono::milliseconds(7));
    // The frame waits an interval of its own after the last notifier, which makes three pauses for
    // two scans.
    EXPECT_EQ(pieces[2].delay, std::chrono::milliseconds(7));
    // Joined again, the pieces must equal the frame built in one go, with timestamp 1000 + 3 * 7 =
    // 1021.
    std::string frame;
    for (std::size_t i = 0; i < c.frameSends.size(); ++i) {
        EXPECT_EQ(pieces[2 + i].bytes.size(), c.frameSends[i]);
        EXPECT_EQ(pieces[2 + i].group, pieces[2].group) << "a frame stays whole on stop";
        frame += pieces[2 + i].bytes;
    }
    EXPECT_EQ(pieces.back().bytesPerSend, c.bytesPerSend);
    // Timestamp: the plan's start plus the pauses before the frame.
    EXPECT_EQ(frame, kovrasim::buildFrame(request, behaviour, 1, 1000 + 21));
}

INSTANTIATE_TEST_SUITE_P(
    Chunkings, ScanPlanTest,
    ::testing::Values(ChunkingCase{"headerThenPayload", FrameChunking::headerThenPayload, {20, 64}, 0},
                      ChunkingCase{"wholeFrame", FrameChunking::wholeFrame, {84}, 0},
                      ChunkingCase{"byteByByte", FrameChunking::byteByByte, {84}, 1}),
    kovratest::CaseName{});

// ---------------------------------------------------------------------------
// What arrives on the wire, taken apart for assertions

struct Token {
    // A badHeader is a header with a negative length and stands alone, without payload. A
    // partialFrame starts with the sync bytes but is cut off by the end of the stream. Bytes that
    // fit nothing else are noise.
    enum Kind { notifier, frame, badHeader, partialFrame, noise } kind;
    std::string bytes;
    // Meaningful once the 20 header bytes have arrived, which includes a partialFrame that breaks
    // off later, in its payload.
    FrameHeader header{};
};

// Cuts the stream into tokens without gaps: each byte goes into exactly one token, so anything
// unexpected shows up as noise and is not skipped. The end of the stream counts as the end of the
// data, so a frame still arriving is partial now and may be whole on a later call with more bytes.
std::vector<Token> tokenize(std::string_view stream) {
    const std::string_view sync(reinterpret_cast<const char*>(kovrasim::kSyncPattern.data()), 8);
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        std::string_view rest = stream.substr(pos);
        Token token{Token::noise, {}, {}};
        std::size_t length = 0;
        // A notifier whose line end has not arrived yet does not match and is taken as noise for
        // the time being.
        if (rest.starts_with("s_") && rest.find("\r\n") != std::string_view::npos) {
            token.kind = Token::notifier;
            length = rest.find("\r\n") + 2;
        } else if (rest.starts_with(sync)) {
            // The sync bytes are known to match here, so a refusal means fewer than 20 bytes are
            // left, and the token takes all of them.
            if (!kovrasim::decodeFrameHeader(rest, token.header)) {
                token.kind = Token::partialFrame;
                length = rest.size();
            } else if (token.header.payloadBytes < 0) {
                // The sign is tested before the length is converted below; -16 as an unsigned size
                // would be enormous.
                token.kind = Token::badHeader;
                length = kFrameHeaderBytes;
            } else {
                std::size_t frameLength = kFrameHeaderBytes + static_cast<std::size_t>(token.header.payloadBytes);
                token.kind = frameLength <= rest.size() ? Token::frame : Token::partialFrame;
                length = std::min(frameLength, rest.size());
            }
        } else {
            // Noise runs to the next thing that looks like a notifier or a frame. The search
            // starts at 1, so the token has at least one byte and the loop always moves on. A
            // search that finds nothing gives npos, the largest value, and min then picks another
            // one: "ab" before "s_1\r\n" gives a token of 2 bytes.
            length = std::min({rest.find("s_", 1), rest.find(sync, 1), rest.size()});
        }
        // A copy, because the tokens outlive the text they were cut from; streamAfter returns them
        // after its own string is gone.
        token.bytes = std::string(rest.substr(0, length));
        tokens.push_back(std::move(token));
        pos += length;
    }
    return tokens;
}

std::vector<Token::Kind> kinds(const std::vector<Token>& tokens) {
    std::vector<Token::Kind> out;
    for (const Token& t : tokens) out.push_back(t.kind);
    return out;
}

// The two channels of a frame's payload, in interferogram order.
kovrasim::TwoChannels channelsOf(const Token& frame) {
    std::vector<std::int32_t> words = kovrasim::decodeWords(std::string_view(frame.bytes).substr(kFrameHeaderBytes));
    // A point has four words: two channels in each of two halves.
    std::size_t q = words.size() / 4;
    kovrasim::TwoChannels channels;
    channels.first.resize(2 * q);
    channels.second.resize(2 * q);
    for (std::size_t i = 0; i < q; ++i) {
        channels.first[i] = words[2 * i];
        channels.second[i] = words[2 * i + 1];
        // The second half is read from the end of the payload, a pair at a time. With q = 2, i = 0
        // takes words 6 and 7, the last pair, and i = 1 takes words 4 and 5.
        channels.first[q + i] = words[4 * q - 2 - 2 * i];
        channels.second[q + i] = words[4 * q - 1 - 2 * i];
    }
    return channels;
}

class StreamTest : public ::testing::Test {
protected:
    void startWith(const Behaviour& behaviour) {
        // Set before the start, so the very first connection is already served with it.
        simulator.setBehaviour(behaviour);
        ASSERT_TRUE(simulator.start("127.0.0.1", 0)) << simulator.startError();
        client = std::make_unique<RawLoopbackClient>(simulator.port());
        ASSERT_TRUE(client->connected());
        // The greeting is read here, so that what a test reads later begins with the answer to its
        // own command.
        ASSERT_EQ(client->readUntil("\r\n", kArrivalMs), "ready\r\n");
    }

    // What one start brings: read until `frames` whole frames are in (or the
    // simulator closed), then for a while longer, so anything extra shows too.
    std::vector<Token> streamAfter(const std::string& command, std::size_t frames) {
        // Not an ASSERT, because that returns without a value and this function has one to return.
        EXPECT_TRUE(client->send(command));
        std::string stream;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The whole text is cut up anew on each round, since a frame may be spread over many
        // reads. Frames that never come, as after a close in mid-frame, are not waited for once
        // the peer has closed. With frames = 0 the loop is skipped and only the quiet time is
        // read.
        while (frameCount(tokenize(stream)) < frames && !client->peerClosed() && std::chrono::steady_clock::now() < end)
            stream += client->readFor(20);
        stream += client->readFor(kQuietMs);
        return tokenize(stream);
    }

    static std::size_t frameCount(const std::vector<Token>& tokens) {
        return static_cast<std::size_t>(
            std::count_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Token::frame; }));
    }

    // Short pauses keep the tests fast, and a burst at 20 fits into a half of 64 points and leaves
    // room to be moved by a skip.
    static Behaviour quick() {
        Behaviour b;
        b.stream.scanIntervalMs = 1;
        b.stream.burstIndex = 20;
        return b;
    }

    InstrumentSimulator simulator;
    // Declared after the simulator and therefore destroyed before it, so the connection is gone
    // when the simulator is taken down.
    std::unique_ptr<RawLoopbackClient> client;
};

TEST_F(StreamTest, SampleCommandChangesTheFramesOfLaterStartsOnEveryConnection) {
    Behaviour behaviour = quick();
    startWith(behaviour);
    ASSERT_TRUE(client->send("sample polystyrene\r\n"));
    EXPECT_EQ(client->readExactly(4, kArrivalMs), "OK\r\n");
    auto tokens = streamAfter("start 1 64 0 0", 1);
    ASSERT_EQ(frameCount(tokens), 1u);
    // Brings the local copy in line with what the command changed in the simulator, so that the
    // expected frame can be built from it.
    behaviour.stream.sample = kovrasim::Sample::polystyrene;
    // The timestamp cannot be known beforehand, so it is taken from the received header;
    // everything else is predicted.
    EXPECT_EQ(tokens.back().bytes,
              kovrasim::buildFrame({1, 64, 0, 0}, behaviour.stream, 1, tokens.back().header.timestamp));
    EXPECT_EQ(simulator.behaviour().stream.sample, kovrasim::Sample::polystyrene);

    // The film stays in the instrument: the next connection sees it too.
    client = std::make_unique<RawLoopbackClient>(simulator.port());
    ASSERT_EQ(client->readUntil("\r\n", kArrivalMs), "ready\r\n");
    // The expected frame again has counter 1: counters begin anew with each connection, while the
    // sample stays.
    tokens = streamAfter("start 1 64 0 0", 1);
    ASSERT_EQ(frameCount(tokens), 1u);
    EXPECT_EQ(tokens.back().bytes,
              kovrasim::buildFrame({1, 64, 0, 0}, behaviour.stream, 1, tokens.back().header.timestamp));

    // An unknown name is refused and changes nothing.
    ASSERT_TRUE(client->send("sample water\r\n"));
    EXPECT_EQ(client->readExactly(7, kArrivalMs), "ERROR\r\n");
    EXPECT_EQ(simulator.behaviour().stream.sample, kovrasim::Sample::polystyrene);
}

TEST_F(StreamTest, BareStartBringsNotifiersThenOneFrameWithTheBurstMovedBySkip) {
    Behaviour behaviour = quick();
    startWith(behaviour);
    auto tokens = streamAfter("start 2 64 0 5", 1);
    ASSERT_EQ(kinds(tokens), (std::vector<Token::Kind>{Token::notifier, Token::notifier, Token::frame}));
    EXPECT_EQ(tokens[0].bytes, "s_1\r\n");
    EXPECT_EQ(tokens[1].bytes, "s_2\r\n");
    const Token& frame = tokens[2];
    EXPECT_EQ(frame.header.counter, 1);
    // Two channels, two halves and four bytes a word make 16 bytes for each of the 64 points.
    EXPECT_EQ(frame.header.payloadBytes, 16 * 64);
    EXPECT_LT(frame.header.timestamp, 0x80000000u);
    // Exactly the frame the plan builds, so tests may rebuild what they received.
    EXPECT_EQ(frame.bytes, kovrasim::buildFrame({2, 64, 0, 5}, behaviour.stream, 1, frame.header.timestamp));
    auto channels = channelsOf(frame);
    // The burst is set to 20 and the start command skips 5 points, which leaves it at 15 in both
    // halves.
    EXPECT_EQ(indexOfLargestMagnitude(channels.second, 0, 64), 15u);
    EXPECT_EQ(indexOfLargestMagnitude(channels.second, 64, 128), 64u + 15u);
    EXPECT_GT(channels.first[15], 20000);

    // The next start with a line end: the next counter, a later timestamp.
    auto next = streamAfter("start 1 64 0 0\r\n", 1);
    ASSERT_EQ(kinds(next), (std::vector<Token::Kind>{Token::notifier, Token::frame}));
    EXPECT_EQ(next[1].header.counter, 2);
    // Equal is allowed too, as two starts can follow each other closely.
    EXPECT_GE(next[1].header.timestamp, frame.header.timestamp);
    // Commands are recorded without their line end, so both ways of sending look the same here.
    EXPECT_EQ(simulator.commands(), (std::vector<std::string>{"start 2 64 0 5", "start 1 64 0 0"}));
}

struct SizeCase {
    const char* name;
    const char* command;
    std::size_t notifiers;
    std::int32_t payloadBytes;
};

class StreamSizeTest : public StreamTest, public ::testing::WithParamInterface<SizeCase> {};

// Scan counts below 1 are raised to 1, and points are held between 1 and 32768: a request for
// 40000 brings 32768 * 16 = 524288 bytes. None of these requests is refused; each still brings a
// whole frame.
TEST_P(StreamSizeTest, PointsAndScansAreHeldToWhatAFrameCanCarry) {
    startWith(quick());
    auto tokens = streamAfter(GetParam().command, 1);
    ASSERT_EQ(tokens.size(), GetParam().notifiers + 1);
    EXPECT_EQ(tokens.back().kind, Token::frame);
    EXPECT_EQ(tokens.back().header.payloadBytes, GetParam().payloadBytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamSizeTest,
                         ::testing::Values(SizeCase{"noScans", "start 0 16 0 0", 1, 256},
                                           SizeCase{"negativeScans", "start -3 16 0 0", 1, 256},
                                           SizeCase{"noPoints", "start 1 0 0 0", 1, 16},
                                           SizeCase{"onePoint", "start 1 1 0 0", 1, 16},
                                           SizeCase{"largestPoints", "start 1 32768 0 0", 1, 524288},
                                           SizeCase{"pointsBeyondTheLargest", "start 1 40000 0 0", 1, 524288},
                                           SizeCase{"burstBeyondThePoints", "start 3 4 0 9999", 3, 64}),
                         kovratest::CaseName{});

// ---------------------------------------------------------------------------
// Faults

struct FaultCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the cases capture nothing.
    void (*configure)(kovrasim::StreamBehaviour&);
    std::vector<Token::Kind> expected;
    bool closes;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class StreamFaultTest : public StreamTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StreamFaultTest, FaultShowsInTheStream) {
    const FaultCase& c = GetParam();
    Behaviour behaviour = quick();
    c.configure(behaviour.stream);
    startWith(behaviour);
    // The number of whole frames to wait for comes from the expected list. It is 0 for the silent
    // case and for those that break off inside a frame, and these are then judged by the quiet
    // time alone.
    auto frames = static_cast<std::size_t>(std::count(c.expected.begin(), c.expected.end(), Token::frame));
    auto tokens = streamAfter("start 1 4 0 0", frames);
    EXPECT_EQ(kinds(tokens), c.expected);
    // A connection that should stay open needs no further wait, because streamAfter has already
    // listened through the quiet time.
    EXPECT_EQ(client->waitForClose(c.closes ? kArrivalMs : 0), c.closes);
    for (const Token& t : tokens) {
        if (t.kind == Token::noise) {
            // Garbage must not contain a null or the byte 05, with which the sync pattern begins;
            // otherwise it might be taken for the start of a frame and the cut would fall in the
            // wrong place.
            EXPECT_EQ(t.bytes.find('\0'), std::string::npos);
            EXPECT_EQ(t.bytes.find('\x05'), std::string::npos);
        }
    }
}

// The order within a list matters: garbage comes before the bad header, and both come after the
// notifier and before the real frame. An oversized frame is complete in itself, so it counts as a
// second whole frame.
INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFaultTest,
    ::testing::Values(FaultCase{"none", [](kovrasim::StreamBehaviour&) {}, {Token::notifier, Token::frame}, false},
                      FaultCase{"silent", [](kovrasim::StreamBehaviour& s) { s.silent = true; }, {}, false},
                      FaultCase{"closeMidFrame",
                                [](kovrasim::StreamBehaviour& s) { s.closeMidFrame = true; },
                                {Token::notifier, Token::partialFrame},
                                true},
                      FaultCase{"resetMidFrame",
                                [](kovrasim::StreamBehaviour& s) { s.resetMidFrame = true; },
                                {Token::notifier, Token::partialFrame},
                                true},
                      FaultCase{"closeAfterFrames",
                                [](kovrasim::StreamBehaviour& s) {
                                    // Frames without end, so that it is the limit of two frames
                                    // that stops the stream and not the end of the start command.
                                    s.framesPerStart = 0;
                                    s.closeAfterFrames = 2;
                                },
                                {Token::notifier, Token::frame, Token::notifier, Token::frame},
                                true},
                      FaultCase{"garbageBeforeFrame",
                                [](kovrasim::StreamBehaviour& s) { s.garbageBeforeFrame = 100; },
                                {Token::notifier, Token::noise, Token::frame},
                                false},
                      FaultCase{"badHeaderBeforeFrame",
                                [](kovrasim::StreamBehaviour& s) { s.badHeaderBeforeFrame = true; },
                                {Token::notifier, Token::badHeader, Token::frame},
                                false},
                      FaultCase{"oversizedFrameBeforeFrame",
                                [](kovrasim::StreamBehaviour& s) { s.oversizedFrameBytes = 600000; },
                                {Token::notifier, Token::frame, Token::frame},
                                false},
                      FaultCase{"allAheadTogether",
                                [](kovrasim::StreamBehaviour& s) {
                                    s.garbageBeforeFrame = 10;
                                    s.badHeaderBeforeFrame = true;
                                },
                                {Token::notifier, Token::noise, Token::badHeader, Token::frame},
                                false},
                      FaultCase{"byteByByte",
                                [](kovrasim::StreamBehaviour& s) { s.chunking = FrameChunking::byteByByte; },
                                {Token::notifier, Token::frame},
                                false},
                      FaultCase{"wholeFrame",
                                [](kovrasim::StreamBehaviour& s) { s.chunking = FrameChunking::wholeFrame; },
                                {Token::notifier, Token::frame},
                                false}),
    kovratest::CaseName{});

TEST_F(StreamTest, OversizedFrameAnnouncesAndCarriesItsLength) {
    Behaviour behaviour = quick();
    behaviour.stream.oversizedFrameBytes = 600000;
    startWith(behaviour);
    // Waits for two frames: the oversized one and the one that was asked for.
    auto tokens = streamAfter("start 1 4 0 0", 2);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].header.payloadBytes, 600000);
    EXPECT_EQ(tokens[1].bytes.size(), kFrameHeaderBytes + 600000);
    // The frame that follows keeps its normal size, 4 points of 16 bytes.
    EXPECT_EQ(tokens[2].header.payloadBytes, 64);
}

// The tokens are the same however the bytes were cut, so the cutting itself is judged by the
// number of arrivals.
TEST_F(StreamTest, ByteByByteComesInManyPieces) {
    Behaviour behaviour = quick();
    behaviour.stream.chunking = FrameChunking::byteByByte;
    startWith(behaviour);
    auto tokens = streamAfter("start 1 4 0 0", 1);
    ASSERT_EQ(kinds(tokens), (std::vector<Token::Kind>{Token::notifier, Token::frame}));
    // 84 bytes a millisecond apart: far more reads than the two of a frame sent whole.
    EXPECT_GT(client->arrivals().size(), 10u);
}

TEST_F(StreamTest, NotifiersAndFrameArePacedByTheScanInterval) {
    Behaviour behaviour = quick();
    behaviour.stream.scanIntervalMs = 100;
    startWith(behaviour);
    // Taken before the command is sent, so delays on the way can only lengthen the measured time
    // and never make a stream that is too fast pass.
    auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(client->send("start 2 4 0 0"));
    const std::string sync(kovrasim::kSyncPattern.begin(), kovrasim::kSyncPattern.end());
    std::string upToFrame = client->readUntil(sync, kArrivalMs);
    // Two notifiers and the frame, each after its 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
    // Ten bytes are the two notifiers of five bytes each; the sync pattern follows them in the
    // text.
    EXPECT_EQ(upToFrame.substr(0, 10), "s_1\r\ns_2\r\n");
}

struct MidFrameEnd {
    const char* name;
    bool reset;
};

class MidFrameEndTest : public StreamTest, public ::testing::WithParamInterface<MidFrameEnd> {};

// A host must be able to tell an orderly close from a reset: they fail its reads differently.
TEST_P(MidFrameEndTest, EndsTheConnectionWithAFinOrAReset) {
    Behaviour behaviour = quick();
    (GetParam().reset ? behaviour.stream.resetMidFrame : behaviour.stream.closeMidFrame) = true;
    startWith(behaviour);
    // The frame asked for never becomes whole; the wait ends because the peer goes away.
    auto tokens = streamAfter("start 1 64 0 0", 1);
    ASSERT_EQ(kinds(tokens), (std::vector<Token::Kind>{Token::notifier, Token::partialFrame}));
    ASSERT_TRUE(client->waitForClose(kArrivalMs));
    // waitForClose accepts both endings, so this is the check that tells them apart.
    EXPECT_EQ(client->peerReset(), GetParam().reset);
}

INSTANTIATE_TEST_SUITE_P(Ends, MidFrameEndTest,
                         ::testing::Values(MidFrameEnd{"closeMidFrame", false}, MidFrameEnd{"resetMidFrame", true}),
                         kovratest::CaseName{});

TEST_F(StreamTest, StallHoldsBackTheFrameButNotTheNotifiers) {
    Behaviour behaviour = quick();
    behaviour.stream.stallBeforeFrameMs = 400;
    startWith(behaviour);
    ASSERT_TRUE(client->send("start 1 4 0 0"));
    EXPECT_EQ(client->readUntil("\r\n", kArrivalMs), "s_1\r\n");
    const auto notified = std::chrono::steady_clock::now();
    const std::string sync(kovrasim::kSyncPattern.begin(), kovrasim::kSyncPattern.end());
    // Equality with the bare pattern also shows that nothing is sent between the notifier and the
    // frame during the stall.
    EXPECT_EQ(client->readUntil(sync, kArrivalMs), sync);
    EXPECT_GE(std::chrono::steady_clock::now() - notified, std::chrono::milliseconds(400));
}

TEST_F(StreamTest, FramesPerStartSendsThatManyWithRisingCounters) {
    Behaviour behaviour = quick();
    behaviour.stream.framesPerStart = 3;
    startWith(behaviour);
    auto tokens = streamAfter("start 1 8 0 0", 3);
    // Each of the three frames comes with its own notifier, just as if it had been started
    // separately.
    ASSERT_EQ(kinds(tokens), (std::vector<Token::Kind>{Token::notifier, Token::frame, Token::notifier, Token::frame,
                                                       Token::notifier, Token::frame}));
    EXPECT_EQ(tokens[1].header.counter, 1);
    EXPECT_EQ(tokens[3].header.counter, 2);
    EXPECT_EQ(tokens[5].header.counter, 3);
}

TEST_F(StreamTest, StopEndsAFloodAtAFrameBoundary) {
    Behaviour behaviour = quick();
    behaviour.stream.framesPerStart = 0;
    behaviour.stream.scanIntervalMs = 0;
    startWith(behaviour);
    // One round is a notifier of 5 bytes and a frame of 20 + 256 * 16 = 4116. Three rounds are
    // read before the stop, which proves that the frames go on by themselves.
    ASSERT_TRUE(client->send("start 1 256 0 0"));
    // Frames keep coming from the one start.
    std::string stream = client->readExactly(3 * (kFrameHeaderBytes + 4096 + 5), kArrivalMs);
    ASSERT_TRUE(client->send("stop"));
    // Until a pause that does not fall inside a frame.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bytes already under way still arrive after the stop, and a slow moment may fall inside a
    // frame. As long as the last token is a partial frame the reading goes on, up to the time
    // limit.
    do {
        stream += client->readUntilQuiet(kQuietMs, 20000);
    } while (tokenize(stream).back().kind == Token::partialFrame && std::chrono::steady_clock::now() < end);
    auto tokens = tokenize(stream);
    // Three rounds of two tokens were read before the stop, so fewer would mean that bytes were
    // lost.
    ASSERT_GE(tokens.size(), 6u);
    // A frame under way is finished; nothing new begins.
    for (const Token& t : tokens) ASSERT_TRUE(t.kind == Token::notifier || t.kind == Token::frame);
    EXPECT_EQ(client->readFor(kQuietMs), "");
    // A stop ends the stream but not the connection.
    EXPECT_FALSE(client->peerClosed());
    // And the instrument still answers commands.
    ASSERT_TRUE(client->send("valves 1 2 3\r\n"));
    EXPECT_EQ(client->readUntil("\r\n", kArrivalMs), "OK\r\n");
}

}  // namespace
