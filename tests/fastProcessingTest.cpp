// The fast routes of the frame processing against the straightforward form,
// bit for bit: the line fit's sums in lanes (and their fall-back to index
// order for large samples), the mapping and blending in one pass with the
// flat parts of the weights taken as they are, and the byte-order swap done
// during the split.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "acquisition/frameFormat.h"
#include "acquisition/interferogramProcessing.h"
#include "caseName.h"
#include "literalProcessing.h"
#include "sharedProcessing.h"
#include "streamReferences.h"

namespace {

using Samples = std::vector<std::int32_t>;

// Same bits, so that two not-a-numbers of the same making compare equal.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

struct SampleCase {
    const char* name;
    std::int32_t firstSpan;   // first channel uniform in [-span, span]
    std::int32_t secondSpan;  // second channel likewise
    int maxLength;
};

std::ostream& operator<<(std::ostream& out, const SampleCase& c) { return out << c.name; }

// From the instrument's range (sums exact in lanes) to the full int32 range
// (sums rounded, the fit falls back to index order), and lines that map far
// outside int32 (a tiny first channel against a huge second one).
const SampleCase sampleCases[] = {
    {"instrumentRange", 70000, 5000, 3000},
    {"exactForAWholeHalf", 1 << 18, 1 << 18, 32768},
    {"nearTheExactLimit", 1 << 19, 1 << 19, 32768},
    {"roundedSums", 1 << 20, 1 << 20, 32768},
    {"fullRange", 2147483647, 2147483647, 2000},
    // x^2 sums exactly, x * y does not: the bound on y has to tell.
    {"moderateFirstHugeSecond", 1 << 20, 2147483647, 2000},
    {"lineFarBeyondInt32", 30, 2147483647, 2000},
};

class FastProcessing : public ::testing::TestWithParam<SampleCase> {
protected:
    Samples randomChannel(int n, std::int32_t span) {
        std::uniform_int_distribution<std::int64_t> value(-std::int64_t{span}, span);
        Samples channel(static_cast<std::size_t>(n));
        for (std::int32_t& sample : channel) sample = static_cast<std::int32_t>(value(random));
        return channel;
    }
    int randomLength() { return 1 + static_cast<int>(random() % static_cast<unsigned>(GetParam().maxLength)); }
    // A burst of a few samples above the threshold somewhere, so that the
    // fit leaves samples out and the weights have tapers and a flat top.
    void addBurst(Samples& first) {
        const int n = static_cast<int>(first.size());
        const int at = static_cast<int>(random() % static_cast<unsigned>(n));
        for (int i = at; i < std::min(n, at + 1 + static_cast<int>(random() % 40)); i += 3)
            first[i] = (random() % 2 ? 1 : -1) * (20001 + static_cast<std::int32_t>(random() % 50000));
    }

    std::mt19937 random{20240611};
};

TEST_P(FastProcessing, LineFitGivesTheIndexOrderSums) {
    for (int round = 0; round < 40; ++round) {
        const int n = randomLength();
        const Samples x = randomChannel(n, GetParam().firstSpan);
        const Samples y = randomChannel(n, GetParam().secondSpan);
        kovratest::literal::Window window;
        window.burstStart = static_cast<std::int32_t>(random() % static_cast<unsigned>(n));
        window.burstEnd = window.burstStart + static_cast<std::int32_t>(random() % 100);
        if (round % 7 == 0) window.burstEnd = window.burstStart - 1;  // inverted: nothing left out
        double gain = 0, offset = 0, literalGain = 0, literalOffset = 0;
        kovra::fitLine(x.data(), y.data(), n, gain, offset, window.burstStart, window.burstEnd);
        kovratest::literal::fitLine(x, y, window, literalGain, literalOffset);
        ASSERT_EQ(bitsOf(gain), bitsOf(literalGain)) << "round " << round << " n " << n;
        ASSERT_EQ(bitsOf(offset), bitsOf(literalOffset)) << "round " << round << " n " << n;
    }
}

TEST_P(FastProcessing, CombineGivesTheSampleBySampleResult) {
    for (int round = 0; round < 40; ++round) {
        const int n = randomLength();
        Samples first = randomChannel(n, GetParam().firstSpan);
        const Samples second = randomChannel(n, GetParam().secondSpan);
        if (round % 4 != 0) addBurst(first);
        Samples literalFirst = first;
        const std::vector<double> expectedWeights =
            kovratest::literal::blendWeights(kovratest::literal::burstWindow(first, 20000.0), n);
        const std::vector<double> expected = kovratest::literal::combine(literalFirst, second);

        std::vector<double> output(static_cast<std::size_t>(n), -7.0);
        kovra::reference::combineChannels(first.data(), second.data(), output.data(), n, 1, 1);
        ASSERT_EQ(first, literalFirst) << "mapped first channel, round " << round << " n " << n;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(bitsOf(output[i]), bitsOf(expected[i])) << "round " << round << " n " << n << " index " << i;
        // The weights stay behind for a later call that does not recompute
        // the window: they must be the window's, wherever they were written.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(bitsOf(kovra::reference::blendWeights[i]), bitsOf(expectedWeights[i]))
                << "weight, round " << round << " n " << n << " index " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, FastProcessing, ::testing::ValuesIn(sampleCases), kovratest::CaseName{});

TEST(FastCombine, ReusedWeightsOfAShorterHalfStillTakeTheFullBlend) {
    // Without recomputing, the weights of the last call are used as they
    // stand, also beyond the n they were built for.
    Samples shortFirst(100, 50), shortSecond(100, 7);
    shortFirst[40] = 30000;
    std::vector<double> scratch(100);
    kovra::reference::combineChannels(shortFirst.data(), shortSecond.data(), scratch.data(), 100, 1, 1);
    for (int i = 100; i < 300; ++i) kovra::reference::blendWeights[i] = 0.25;  // left by some earlier, longer call

    Samples first(300), second(300);
    for (int i = 0; i < 300; ++i) {
        first[i] = i % 17 - 8;
        second[i] = 3 * first[i] + i % 5;
    }
    const std::vector<double> weights(kovra::reference::blendWeights, kovra::reference::blendWeights + 300);
    double gain = 0, offset = 0;
    kovra::fitLine(first.data(), second.data(), 300, gain, offset, kovra::reference::burstStart,
                   kovra::reference::burstEnd);
    std::vector<double> output(300);
    Samples mapped = first;
    kovra::reference::combineChannels(mapped.data(), second.data(), output.data(), 300, 1, 0);
    for (int i = 0; i < 300; ++i) {
        const std::int32_t m = kovratest::literal::mapSample(first[i], gain, offset);
        ASSERT_EQ(mapped[i], m) << i;
        ASSERT_EQ(bitsOf(output[i]), bitsOf(second[i] * weights[i] + m * (1.0 - weights[i]))) << i;
    }
}

// --------------------------------------------------------------------------
// The swap during the split

struct SplitCase {
    const char* name;
    std::uint32_t wordCount;
    std::size_t offset;  // of the payload in its buffer: frames start anywhere
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }

const SplitCase splitCases[] = {
    {"empty", 0, 0},
    {"onePairPerHalf", 4, 1},
    {"fewPairs", 12, 3},
    {"sixteenQPlusEight", 18, 2},
    {"oddWordCount", 23, 5},
    {"largeUnaligned", 4 * 4099, 20},
    {"largestFrame", 4 * 32768, 20},
    {"beyondTheArrays", 4 * 32768 + 8, 0},
};

class SwapAndSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SwapAndSplit, LeavesWhatSwappingFirstLeavesAndThePayloadAsItArrived) {
    const SplitCase& c = GetParam();
    std::vector<unsigned char> block(c.offset + 4 * std::size_t{c.wordCount} + 1);
    std::mt19937 random(c.wordCount);
    for (unsigned char& byte : block) byte = static_cast<unsigned char>(random());
    const std::vector<unsigned char> arrived = block;
    unsigned char* payload = block.data() + c.offset;

    static Samples even(kovra::maxPairsPerHalf + 1, -1), odd(kovra::maxPairsPerHalf + 1, -1);
    static Samples swappedEven(kovra::maxPairsPerHalf + 1, -1), swappedOdd(kovra::maxPairsPerHalf + 1, -1);
    std::vector<unsigned char> swapped = block;
    unsigned char* swappedPayload = kovra::reference::swapToHostOrder(swapped.data() + c.offset, c.wordCount);

    kovra::swapAndSplitForwardHalf(payload, c.wordCount, even.data(), odd.data());
    kovra::reference::splitForwardHalf(swappedPayload, c.wordCount, swappedEven.data(), swappedOdd.data());
    EXPECT_EQ(even, swappedEven);
    EXPECT_EQ(odd, swappedOdd);
    kovra::swapAndSplitReverseHalf(payload, c.wordCount, even.data(), odd.data());
    kovra::reference::splitReverseHalf(swappedPayload, c.wordCount, swappedEven.data(), swappedOdd.data());
    EXPECT_EQ(even, swappedEven);
    EXPECT_EQ(odd, swappedOdd);
    EXPECT_EQ(block, arrived);
}

INSTANTIATE_TEST_SUITE_P(WordCounts, SwapAndSplit, ::testing::ValuesIn(splitCases), kovratest::CaseName{});

}  // namespace
