// The two-channel combination: burst window, blend weights, line fit and its
// mapping, the blend, and the peak search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "acquisition/interferogramProcessing.h"
#include "caseName.h"
#include "sharedProcessing.h"

namespace {

using Samples = std::vector<std::int32_t>;

// The four indices cut a channel into half-open ranges: the weight rises over [taperStart,
// burstStart), is 1 over [burstStart, burstEnd) and falls over [burstEnd, taperEnd). They start at
// -1, which no expected window contains, so a field left unwritten by the search shows up in the
// comparison.
struct Window {
    std::int32_t taperStart = -1, burstStart = -1, burstEnd = -1, taperEnd = -1;
    bool operator==(const Window&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
    return out << "{" << w.taperStart << ", " << w.burstStart << ", " << w.burstEnd << ", " << w.taperEnd << "}";
}

Window windowOf(const Samples& channel, double threshold = 20000.0) {
    Window w;
    kovra::findBurstWindow(channel.data(), static_cast<int>(channel.size()), threshold, w.taperStart, w.burstStart,
                           w.burstEnd, w.taperEnd, kovra::taperWidth);
    return w;
}

std::vector<double> weightsOf(const Window& w, int n) {
    std::vector<double> weights(static_cast<std::size_t>(n), 7.0);  // every index must be written
    kovra::buildBlendWeights(weights.data(), n, w.taperStart, w.burstStart, w.burstEnd, w.taperEnd);
    return weights;
}

// The other samples are 100, far under the thresholds used here, so only the given indices can
// count as burst. Each index must be below n; it is not checked.
Samples withBurstAt(int n, std::initializer_list<int> indices, std::int32_t value = 30000) {
    Samples channel(static_cast<std::size_t>(n), 100);
    for (int index : indices) {
        channel[static_cast<std::size_t>(index)] = value;
    }
    return channel;
}

// --------------------------------------------------------------------------
// The worked example

TEST(CombineChannels, WorkedExampleOfFourSamples) {
    // Not const, because combineChannels overwrites the first channel with its mapped samples.
    Samples first = {0, 1, 2, 3};
    const Samples second = {0, 10, 13, 16};

    double gain = 0.0, offset = 0.0;
    // The last two arguments are the first and last index left out, both included. The sums over
    // indices 1 to 3 are x 6, y 39, xx 14 and xy 84, so the gain is (4 * 84 - 6 * 39) / (4 * 14 -
    // 6 * 6) = 102 / 20 = 5.1 and the offset (39 - 5.1 * 6) / 4 = 2.1.
    kovra::fitLine(first.data(), second.data(), 4, gain, offset, 0, 0);
    // Index 0 is left out but the sums are divided by 4: not 3 and 7, the line
    // through the three samples summed.
    EXPECT_DOUBLE_EQ(gain, 5.1);
    EXPECT_DOUBLE_EQ(offset, 2.1);

    std::vector<double> output(4, -1.0);
    // No sample exceeds the threshold, so the window is empty, its zeros still leave index 0 out
    // of the fit, and all weights are 0. The output is then the mapped first channel: 2.1, 7.2,
    // 12.3 and 17.4, truncated to 2, 7, 12 and 17.
    kovra::reference::combineChannels(first.data(), second.data(), output.data(), 4, 1, 1);
    EXPECT_EQ((Window{kovra::reference::taperStart, kovra::reference::burstStart, kovra::reference::burstEnd,
                      kovra::reference::taperEnd}),
              (Window{0, 0, 0, 0}));
    EXPECT_EQ(first, (Samples{2, 7, 12, 17}));
    EXPECT_EQ(output, (std::vector<double>{2, 7, 12, 17}));
}

// --------------------------------------------------------------------------
// Burst window and weights

struct WindowCase {
    const char* name;
    int n;
    Samples channel;
    double threshold;
    Window expected;
};

// The burst runs from two samples before the first one above the threshold to two behind the last,
// with tapers of 64 samples, all clipped to the channel. A burst at 40 gives 38 and 42, a taper
// start of 38 - 64 clipped to 0, and a taper end of 42 + 64 = 106. The search for the end stops
// above burstStart, so a burst at index 0 alone yields the empty window. INT32_MIN is listed
// because its magnitude does not fit in 32 bits.
const WindowCase windowCases[] = {
    {"noBurst", 200, Samples(200, 5), 20000.0, {0, 0, 0, 0}},
    {"exactlyThresholdDoesNotCount", 200, withBurstAt(200, {40}, 20000), 20000.0, {0, 0, 0, 0}},
    {"exactlyMinusThresholdDoesNotCount", 200, withBurstAt(200, {40}, -20000), 20000.0, {0, 0, 0, 0}},
    {"oneAboveCounts", 200, withBurstAt(200, {40}, 20001), 20000.0, {0, 38, 42, 106}},
    {"oneAboveNegativeCounts", 200, withBurstAt(200, {40}, -20001), 20000.0, {0, 38, 42, 106}},
    {"mostNegativeSample", 200, withBurstAt(200, {40}, INT32_MIN), 20000.0, {0, 38, 42, 106}},
    // A threshold between two integers: 20001 lies above 20000.5, 20000 does not.
    {"fractionalThresholdOneAbove", 200, withBurstAt(200, {40}, 20001), 20000.5, {0, 38, 42, 106}},
    {"fractionalThresholdBelow", 200, withBurstAt(200, {40}, -20000), 20000.5, {0, 0, 0, 0}},
    {"scaledThreshold", 200, withBurstAt(200, {40, 60}, 40000), 40000.0, {0, 0, 0, 0}},
    {"scaledThresholdOneAbove", 200, withBurstAt(200, {40, 60}, 40001), 40000.0, {0, 38, 62, 126}},
    {"singleSampleFarFromTheEdges", 400, withBurstAt(400, {100}), 20000.0, {34, 98, 102, 166}},
    {"onlySampleZero", 200, withBurstAt(200, {0}), 20000.0, {0, 0, 0, 0}},
    {"onlySampleOne", 200, withBurstAt(200, {1}), 20000.0, {0, 0, 3, 67}},
    {"sampleTen", 200, withBurstAt(200, {10}), 20000.0, {0, 8, 12, 76}},
    {"lastSample", 200, withBurstAt(200, {199}), 20000.0, {133, 197, 200, 200}},
    {"secondToLastSample", 200, withBurstAt(200, {198}), 20000.0, {132, 196, 200, 200}},
    {"thirdToLastSample", 200, withBurstAt(200, {197}), 20000.0, {131, 195, 199, 200}},
    {"spreadBurstSpansFirstToLast", 300, withBurstAt(300, {70, 71, 150, 200}), 20000.0, {4, 68, 202, 266}},
    // Block edges of the search (64 samples): just before, on and behind them.
    {"burstAt63", 300, withBurstAt(300, {63}), 20000.0, {0, 61, 65, 129}},
    {"burstAt64", 300, withBurstAt(300, {64}), 20000.0, {0, 62, 66, 130}},
    {"burstAt127and128", 300, withBurstAt(300, {127, 128}), 20000.0, {61, 125, 130, 194}},
    {"oneSample", 1, Samples{50000}, 20000.0, {0, 0, 0, 0}},
    {"empty", 0, Samples{}, 20000.0, {0, 0, 0, 0}},
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.name; }

class BurstWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(BurstWindow, FindsTheWindow) {
    const WindowCase& c = GetParam();
    // Guards the table itself: n is written out beside the channel and the two could drift apart.
    ASSERT_EQ(static_cast<int>(c.channel.size()), c.n);
    EXPECT_EQ(windowOf(c.channel, c.threshold), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BurstWindow, ::testing::ValuesIn(windowCases), kovratest::CaseName{});

TEST(BlendWeights, SingleBurstSampleRisesHoldsAndFalls) {
    const int n = 400;
    const int k = 100;
    const Window w = windowOf(withBurstAt(n, {k}));
    ASSERT_EQ(w, (Window{34, 98, 102, 166}));
    const std::vector<double> weights = weightsOf(w, n);
    for (int i = 0; i < 34; ++i) {
        EXPECT_EQ(weights[i], 0.0) << i;
    }
    EXPECT_EQ(weights[34], 0.0);  // sin^2(0)
    // The rise takes 64 steps of sin^2 from index 34 and would reach 1 at 98, so the last sample
    // before the burst is still below 1.
    for (int i = 35; i < k - 2; ++i) {
        EXPECT_GT(weights[i], weights[i - 1]) << i;
        EXPECT_LT(weights[i], 1.0) << i;
    }
    for (int i = k - 2; i <= k + 1; ++i) {
        EXPECT_EQ(weights[i], 1.0) << i;
    }
    EXPECT_EQ(weights[k + 2], 1.0);  // cos^2(0): the falling taper starts at 1
    for (int i = k + 3; i <= k + 65; ++i) {
        EXPECT_LT(weights[i], weights[i - 1]) << i;
        EXPECT_GT(weights[i], 0.0) << i;
    }
    EXPECT_NEAR(weights[k + 2 + 32], 0.5, 1e-15);  // cos^2(pi/4)
    // 166 is taperEnd, the first index behind the falling taper.
    for (int i = k + 66; i < n; ++i) {
        EXPECT_EQ(weights[i], 0.0) << i;
    }
}

TEST(BlendWeights, BurstAtTenHasAnEightSampleRise) {
    const Window w = windowOf(withBurstAt(200, {10}));
    ASSERT_EQ(w.burstStart, 8);
    ASSERT_EQ(w.taperStart, 0);
    const std::vector<double> weights = weightsOf(w, 200);
    // Only 8 samples fit before the burst, so the step is a quarter turn divided by 8 rather than
    // by 64. The rise still begins at 0 and passes sin^2(pi/4) = 0.5 at index 4, instead of
    // starting partway up a longer taper.
    const double k1 = (std::numbers::pi / 2) / 8;
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(weights[i], std::pow(std::sin(i * k1), 2), 1e-15) << i;
    }
    EXPECT_EQ(weights[0], 0.0);
    EXPECT_NEAR(weights[4], 0.5, 1e-15);
    EXPECT_EQ(weights[8], 1.0);
}

TEST(BlendWeights, EveryWeightZeroWithoutATaperOrBurst) {
    // A burst at sample 0 only and no burst at all end in the same window of zeros, and so in the
    // same weights.
    for (const Samples& channel : {withBurstAt(200, {0}), Samples(200, 1)}) {
        const Window w = windowOf(channel);
        EXPECT_EQ(weightsOf(w, 200), std::vector<double>(200, 0.0));
    }
}

TEST(BlendWeights, BurstAtTheEndHasNoFallingTaper) {
    const Window w = windowOf(withBurstAt(200, {198}));
    ASSERT_EQ(w.burstEnd, 200);
    ASSERT_EQ(w.taperEnd, 200);
    const std::vector<double> weights = weightsOf(w, 200);
    // The hold covers 196 to 199, and since burstEnd equals the channel length no sample is left
    // for a fall. Index 195 is the last one of the rise.
    for (int i = 196; i < 200; ++i) {
        EXPECT_EQ(weights[i], 1.0) << i;
    }
    EXPECT_LT(weights[195], 1.0);
}

TEST(BlendWeights, IndicesOutsideTheArrayWriteNothingBeyondIt) {
    // The array has two elements more than the length passed on. They must keep their 7.0 although
    // the taper is said to end at 40, and the start at -5 must not write in front of the array.
    std::vector<double> weights(12, 7.0);
    kovra::buildBlendWeights(weights.data(), 10, -5, 2, 8, 40);
    EXPECT_EQ(weights[10], 7.0);
    EXPECT_EQ(weights[11], 7.0);
    EXPECT_EQ(weights[2], 1.0);
    EXPECT_EQ(weights[7], 1.0);
}

// --------------------------------------------------------------------------
// Line fit, mapping, blend

TEST(FitLine, LeavesOutTheBurstWithBothEnds) {
    // Leaving samples out of the sums is the same as zeroing them.
    const int n = 300;
    Samples x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = (i * 37) % 101 - 50;
        // The remainder of -3 to 3 matters: on the exact line y = 3x the zeroed points (0, 0)
        // would lie on the line too, both fits would give 3, and the last check could not tell
        // them apart.
        y[i] = 3 * x[i] + (i % 7) - 3;
    }
    Samples xZeroed = x, yZeroed = y;
    for (int i = 98; i <= 102; ++i) {
        xZeroed[i] = 0;
        yZeroed[i] = 0;
    }
    double gain = 0, offset = 0, gainZeroed = 0, offsetZeroed = 0;
    kovra::fitLine(x.data(), y.data(), n, gain, offset, 98, 102);
    // A last index below the first leaves nothing out, whereas 0 and 0 would still drop index 0.
    kovra::fitLine(xZeroed.data(), yZeroed.data(), n, gainZeroed, offsetZeroed, 0, -1);  // nothing left out
    // Compared exactly, since adding zeros to a sum does not change a single bit of it.
    EXPECT_EQ(gain, gainZeroed);
    EXPECT_EQ(offset, offsetZeroed);
    // And it differs from the fit over all samples.
    double gainAll = 0, offsetAll = 0;
    kovra::fitLine(x.data(), y.data(), n, gainAll, offsetAll, 0, -1);
    EXPECT_NE(gain, gainAll);
}

TEST(CombineChannels, ZeroDeterminantGivesZeros) {
    // A first channel that is 0 outside the burst: the line is not a number,
    // every mapped sample is 0, and so is the output wherever the weight is 0.
    const int n = 300;
    Samples first(n, 0);
    first[150] = 50000;
    Samples second(n);
    for (int i = 0; i < n; ++i) {
        second[i] = i * 11 - 1000;
    }
    double gain = 0, offset = 0;
    // With index 150 left out, the sums of x and of its squares are both 0, so the gain is 0 / 0.
    kovra::fitLine(first.data(), second.data(), n, gain, offset, 148, 152);
    EXPECT_TRUE(std::isnan(gain));
    EXPECT_TRUE(std::isnan(offset));

    std::vector<double> output(n, -1.0);
    kovra::reference::combineChannels(first.data(), second.data(), output.data(), n, 1, 1);
    // Even the burst sample of 50000 becomes 0, because a mapped value that is not a number
    // converts to 0.
    EXPECT_EQ(first, Samples(n, 0));
    for (int i = 0; i < n; ++i) {
        // Only indices of weight 0 are checked: within the tapers the second channel already shows
        // through, and at 150 the weight is 1 and the output is 150 * 11 - 1000 = 650.
        if (kovra::reference::blendWeights[i] == 0.0) {
            EXPECT_EQ(output[i], 0.0) << i;
        }
    }
    EXPECT_EQ(output[150], second[150]);  // inside the burst the second channel
}

TEST(CombineChannels, AllZeroFirstChannelGivesZeroOutput) {
    const int n = 100;
    Samples first(n, 0);
    // A value that would be noticed in the output if any weight were not 0.
    Samples second(n, -12345);
    std::vector<double> output(n, -1.0);
    kovra::reference::combineChannels(first.data(), second.data(), output.data(), n, 1, 1);
    EXPECT_EQ(output, std::vector<double>(n, 0.0));
}

struct LineCase {
    const char* name;
    double value;  // gain 1, offset value, sample 0
    std::int32_t expected;
};

// The mapped value is truncated toward zero to 64 bits, then only the low 32 bits are kept: 3e9
// becomes 3000000000 - 2^32 = -1294967296, and 2^40 + 5 becomes 5. Whatever does not fit in 64
// bits, or is not a number, gives 0. The largest double below 2^63 is 2^63 - 1024, which is why
// the two cases around that limit lie so far apart.
const LineCase lineCases[] = {
    {"truncatesTowardZero", 2.7, 2},
    {"negativesTruncateTowardZero", -2.7, -2},
    {"largestInt", 2147483647.9, 2147483647},
    {"smallestInt", -2147483648.9, INT32_MIN},
    {"aboveIntKeepsLow32Bits", 3e9, static_cast<std::int32_t>(3000000000u)},
    {"belowIntKeepsLow32Bits", -3e9, 1294967296},
    {"twoToThe40Plus5", 1099511627781.0, 5},
    {"largestBelowInt64", 9223372036854774784.0, -1024},  // 2^63 - 1024: low bits FFFFFC00
    {"smallestInt64", -9223372036854775808.0, 0},
    {"twoToThe63IsBeyond", 9223372036854775808.0, 0},
    {"hugeIsZero", 1e300, 0},
    {"hugeNegativeIsZero", -1e300, 0},
    {"infinityIsZero", std::numeric_limits<double>::infinity(), 0},
    {"notANumberIsZero", std::numeric_limits<double>::quiet_NaN(), 0},
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

class ApplyLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ApplyLine, ConvertsByTheRangeRules) {
    const LineCase& c = GetParam();
    std::int32_t sample = 0;
    // Gain 1 and sample 0 make the mapped value exactly c.value, infinities and NaN included.
    kovra::applyLine(&sample, 1, 1.0, c.value);
    EXPECT_EQ(sample, c.expected);

    // The same value in a long array of in-range values converts the same.
    Samples many(100, 1);
    many[77] = 0;
    kovra::applyLine(many.data(), 100, 1.0, c.value);
    EXPECT_EQ(many[77], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyLine, ::testing::ValuesIn(lineCases), kovratest::CaseName{});

TEST(ApplyLineArrays, OutOfRangeSamplesAmongInRangeOnesEachFollowTheRules) {
    Samples x = {0, 1, -1, 1000, INT32_MAX, INT32_MIN, 3, -7};
    kovra::applyLine(x.data(), static_cast<int>(x.size()), 2.5, 0.5);
    // 2.5 * INT32_MAX + 0.5 = 5368709118 -> low 32 bits 1073741822;
    // 2.5 * INT32_MIN + 0.5 = -5368709119.5 -> -5368709119 -> low 32 bits -1073741823.
    EXPECT_EQ(x, (Samples{0, 3, -2, 2500, 1073741822, -1073741823, 8, -17}));

    // One sample out of range at any place, first and last included, among
    // in-range ones: only that one wraps.
    for (int place = 0; place < 70; ++place) {
        // The neighbours map to -3 * 4 + 1 = -11. The odd one maps to 4000000001, which exceeds 32
        // bits and wraps to -294967295.
        Samples line(70, -3);
        line[place] = 1000000000;
        kovra::applyLine(line.data(), 70, 4.0, 1.0);
        Samples expected(70, -11);
        expected[place] = static_cast<std::int32_t>(4000000001u);
        ASSERT_EQ(line, expected) << place;
    }

    Samples nanLine(70, 5);
    kovra::applyLine(nanLine.data(), 70, std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_EQ(nanLine, Samples(70, 0));
}

TEST(BlendChannels, WeightsTheSecondChannel) {
    const Samples y = {100, 100, 100, -8};
    const Samples x = {0, 0, 0, 8};
    const std::vector<double> weights = {0.0, 0.25, 1.0, 0.5};
    std::vector<double> output(4);
    // The weight belongs to the first argument and the remainder to the second: 0.25 * 100 + 0.75
    // * 0 = 25, and 0.5 * -8 + 0.5 * 8 = 0.
    kovra::blendChannels(y.data(), x.data(), weights.data(), 4, output.data());
    EXPECT_EQ(output, (std::vector<double>{0.0, 25.0, 100.0, 0.0}));
}

TEST(CombineChannels, WithoutRecomputingUsesTheLastWindow) {
    const int n = 300;
    Samples first = withBurstAt(n, {150});
    Samples second(n, 40);
    std::vector<double> output(n);
    kovra::reference::combineChannels(first.data(), second.data(), output.data(), n, 1, 1);
    // The window and the weights are kept in namespace variables between calls, so what a call
    // without recomputing does depends on the call before it.
    const Window last{kovra::reference::taperStart, kovra::reference::burstStart, kovra::reference::burstEnd,
                      kovra::reference::taperEnd};
    ASSERT_EQ(last, (Window{84, 148, 152, 216}));

    // No burst in this call's first channel, and window and weights stay.
    Samples quiet(n, 3);
    for (int i = 0; i < n; ++i) {
        quiet[i] = i % 5;
    }
    // The final 0 asks for no recomputing. The old weight of 1 at index 150 still applies, so the
    // output there is the second channel's 40 although quiet has no burst.
    kovra::reference::combineChannels(quiet.data(), second.data(), output.data(), n, 1, 0);
    EXPECT_EQ((Window{kovra::reference::taperStart, kovra::reference::burstStart, kovra::reference::burstEnd,
                      kovra::reference::taperEnd}),
              last);
    EXPECT_EQ(kovra::reference::blendWeights[150], 1.0);
    EXPECT_EQ(output[150], 40.0);

    // Recomputed from the quiet channel, the window is empty again.
    kovra::reference::combineChannels(quiet.data(), second.data(), output.data(), n, 1, 1);
    EXPECT_EQ((Window{kovra::reference::taperStart, kovra::reference::burstStart, kovra::reference::burstEnd,
                      kovra::reference::taperEnd}),
              (Window{0, 0, 0, 0}));
}

TEST(CombineChannels, LengthBeyondTheWeightsDoesNothing) {
    Samples first(4, 1), second(4, 2);
    std::vector<double> output(4, -1.0);
    // The arrays hold four samples while the length claims far more, so the length has to be
    // refused before any sample is touched; the negative length likewise.
    kovra::reference::combineChannels(first.data(), second.data(), output.data(), kovra::blendWeightCount + 1, 1, 1);
    kovra::reference::combineChannels(first.data(), second.data(), output.data(), -1, 1, 1);
    EXPECT_EQ(first, Samples(4, 1));
    EXPECT_EQ(output, std::vector<double>(4, -1.0));
}

// The searches run over blocks and the mapping picks its fast loop once per
// call: both must give exactly what the sample-by-sample form gives.
void literalWindow(const Samples& c, double threshold, Window& w) {
    const int n = static_cast<int>(c.size());
    // Stays all zero when no sample exceeds the threshold.
    w = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        // Converted to double before taking the magnitude, because negating INT32_MIN would
        // overflow; this also allows fractional thresholds.
        if (std::fabs(static_cast<double>(c[i])) > threshold) {
            w.burstStart = std::max(i - 2, 0);
            w.taperStart = std::max(w.burstStart - kovra::taperWidth, 0);
            break;
        }
    }
    // Stops above burstStart, so a burst only at index 0 keeps the end at 0, while one at index 1
    // still gives an end of 3.
    for (int i = n - 1; i > w.burstStart; --i) {
        if (std::fabs(static_cast<double>(c[i])) > threshold) {
            w.burstEnd = std::min(i + 2, n);
            w.taperEnd = std::min(w.burstEnd + kovra::taperWidth, n);
            break;
        }
    }
}

std::int32_t literalMap(std::int32_t x, double gain, double offset) {
    const double v = gain * x + offset;
    // Must come before the cast: converting NaN or a value outside 64 bits to an integer is
    // undefined. The upper limit is excluded because 2^63 itself no longer fits, while -2^63 does.
    if (std::isnan(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) {
        return 0;
    }
    // Going through the unsigned type keeps the low 32 bits, so -3e9 gives 1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
}

TEST(CombineChannels, SameResultsAsTheSampleBySampleForm) {
    // A fixed seed, so a failing round number can be reproduced.
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + static_cast<int>(random() % 700);
        Samples first(n), second(n);
        for (int i = 0; i < n; ++i) {
            // At most 15000 in magnitude, which exceeds neither 20000 nor 15000.5, so only the
            // samples planted below can open a window.
            first[i] = static_cast<std::int32_t>(random() % 30001) - 15000;
            second[i] = static_cast<std::int32_t>(random() % 200001) - 100000;
        }
        const int bursts = static_cast<int>(random() % 4);
        for (int b = 0; b < bursts; ++b) {
            // Magnitudes from 19990 to 20009 lie on both sides of the threshold of 20000: up to
            // 20000 they do not count, from 20001 on they do. In the rounds with 15000.5 they all
            // count.
            first[random() % n] = (random() % 2 ? 1 : -1) * static_cast<std::int32_t>(19990 + random() % 20);
        }
        const double threshold = round % 5 == 0 ? 15000.5 : 20000.0;
        Window expected;
        literalWindow(first, threshold, expected);
        ASSERT_EQ(windowOf(first, threshold), expected) << "round " << round;

        // Gains range from 0 to about 5.5e14 in magnitude, so mapped samples go from fitting in 32
        // bits to far beyond them. A gain of so few significant bits times a sample is exact in a
        // double, so a fused multiply-add gives the same result as separate steps.
        const double gain = std::ldexp(static_cast<double>(random() % 2001) - 1000.0, static_cast<int>(random() % 40));
        const double offset = static_cast<double>(random() % 1000001) - 500000.0;
        // Mapped in a copy, since literalMap needs the original samples.
        Samples mapped = first;
        kovra::applyLine(mapped.data(), n, gain, offset);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(mapped[i], literalMap(first[i], gain, offset)) << "round " << round << " sample " << i;
        }
    }
}

// --------------------------------------------------------------------------
// Peak search

struct PeakCase {
    const char* name;
    std::vector<double> values;
    int expected;
};

// An equal magnitude does not replace an earlier one, so -7 at index 1 wins over 7 at index 2. An
// empty input gives 0 as well, so a caller cannot tell it from a peak at index 0.
const PeakCase peakCases[] = {
    {"negativeFirstIsLargest", {-5.0, 3.0, -4.0}, 0},
    {"tieGoesToTheLowerIndex", {1.0, -7.0, 7.0}, 1},
    {"single", {-2.0}, 0},
    {"empty", {}, 0},
    {"laterLarger", {0.0, 0.5, -0.25, 9.0, 8.0}, 3},
};

std::ostream& operator<<(std::ostream& out, const PeakCase& c) { return out << c.name; }

class PeakIndex : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakIndex, FindsTheFirstLargestMagnitude) {
    const PeakCase& c = GetParam();
    EXPECT_EQ(kovra::findPeakIndex(c.values.data(), static_cast<int>(c.values.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeakIndex, ::testing::ValuesIn(peakCases), kovratest::CaseName{});

}  // namespace
