// The two-channel combination of one half-frame. The elementwise steps are
// plain loops over arrays; the burst searches and the range check of the line
// test whole blocks of samples instead of branching on every one. The compiler
// vectorises these loops, and every result stays bit for bit what the
// sample-by-sample form gives.
//
// The sums of the line fit are the one place where the order of operations
// changes: they run in several independent lanes, which the compiler
// vectorises (a single running sum is one long chain of dependent additions,
// and GCC does not reorder a double sum by itself). Lanes give exactly the
// index-order sums whenever no partial sum is rounded: with integer samples
// every product and every partial sum is then an integer that a double holds
// exactly, in any order. The lanes carry what it takes to tell (exactSums);
// samples of up to 2^18 in magnitude always pass for a whole half of 32768
// (the instrument's stay far below), and a fit that does not pass is summed
// again in index order.
//
// The loops that convert between int32 and double, which bound the
// processing, and the burst searches are built for AVX2 beside the baseline
// (processorClones.h): the same operations on four doubles or eight samples at
// a time, with the same results.
#include "acquisition/interferogramProcessing.h"

#include "acquisition/processorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kovra {

namespace {
ProcessingState defaultState;
}  // namespace

ProcessingState& defaultProcessingState() { return defaultState; }
std::int32_t& taperStart = defaultState.taperStart;
std::int32_t& burstStart = defaultState.burstStart;
std::int32_t& burstEnd = defaultState.burstEnd;
std::int32_t& taperEnd = defaultState.taperEnd;
double (&blendWeights)[blendWeightCount] = defaultState.blendWeights;

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr int searchBlock = 64;
constexpr int lineBlock = 64;

// |sample| > threshold, with |sample| taken as a double, is the same test as
// |sample| > floor(threshold) on the integer magnitude, and for a limit L in
// [0, 2^31) that is sample > L or sample < -L (INT32_MIN included): two signed
// comparisons, which the compiler vectorises with the baseline instructions
// (an unsigned one it has to emulate). Thresholds at or beyond 2^31 (and
// not-a-number) let no sample through; negative ones let every sample through.
struct MagnitudeTest {
    enum class Kind { none, all, above } kind;
    std::int32_t limit;
};

MagnitudeTest magnitudeTest(double threshold) {
    if (!(threshold < 2147483648.0)) {
        return {MagnitudeTest::Kind::none, 0};
    }
    if (threshold < 0.0) {
        return {MagnitudeTest::Kind::all, 0};
    }
    return {MagnitudeTest::Kind::above, static_cast<std::int32_t>(std::floor(threshold))};
}

inline bool exceeds(std::int32_t sample, std::int32_t limit) { return (sample > limit) | (sample < -limit); }

// The hits are counted, not ORed together: GCC makes hit |= test a chain of
// three dependent instructions on every vector of samples, and a count one
// subtraction of the test's mask.
inline bool blockExceeds(const std::int32_t* samples, std::int32_t limit) {
    int hits = 0;
    for (int j = 0; j < searchBlock; ++j) {
        hits += exceeds(samples[j], limit);
    }
    return hits != 0;
}

// First i in [0, n) whose sample exceeds the threshold, or n. Whole blocks are
// tested without an early exit; only the block with the hit is searched
// sample by sample.
KOVRA_AVX2_CLONES
int firstExceeding(const std::int32_t* channel, int n, const MagnitudeTest& test) {
    if (test.kind != MagnitudeTest::Kind::above) {
        return test.kind == MagnitudeTest::Kind::all ? 0 : n;
    }
    int i = 0;
    while (n - i >= searchBlock && !blockExceeds(channel + i, test.limit)) {
        i += searchBlock;
    }
    for (; i < n; ++i) {
        if (exceeds(channel[i], test.limit)) {
            return i;
        }
    }
    return n;
}

// Last i with above < i < n whose sample exceeds the threshold, or -1.
KOVRA_AVX2_CLONES
int lastExceeding(const std::int32_t* channel, int above, int n, const MagnitudeTest& test) {
    if (test.kind != MagnitudeTest::Kind::above) {
        return test.kind == MagnitudeTest::Kind::all && n - 1 > above ? n - 1 : -1;
    }
    int end = n;  // exclusive
    while (end - searchBlock > above && !blockExceeds(channel + end - searchBlock, test.limit)) {
        end -= searchBlock;
    }
    for (int i = end - 1; i > above; --i) {
        if (exceeds(channel[i], test.limit)) {
            return i;
        }
    }
    return -1;
}

inline int clampIndex(std::int64_t index, int n) { return static_cast<int>(std::clamp<std::int64_t>(index, 0, n)); }

void fill(double* weights, int from, int to, double value) {
    for (int i = from; i < to; ++i) {
        weights[i] = value;
    }
}

// The sin^2 rise over [from, to), a part of [taperStartIndex, burstStartIndex).
void writeRisingTaper(double* weights, int from, int to, std::int32_t taperStartIndex, std::int32_t burstStartIndex) {
    if (to <= from) {
        return;
    }
    const double k1 = halfPi / static_cast<double>(std::int64_t{burstStartIndex} - taperStartIndex);
    for (int i = from; i < to; ++i) {
        const double s = std::sin(static_cast<double>(std::int64_t{i} - taperStartIndex) * k1);
        weights[i] = s * s;
    }
}

// The cos^2 fall over [from, to), a part of [burstEndIndex, taperEndIndex).
void writeFallingTaper(double* weights, int from, int to, std::int32_t burstEndIndex, std::int32_t taperEndIndex) {
    if (to <= from) {
        return;
    }
    const double k2 = halfPi / static_cast<double>(std::int64_t{taperEndIndex} - burstEndIndex);
    for (int i = from; i < to; ++i) {
        const double c = std::cos(static_cast<double>(std::int64_t{i} - burstEndIndex) * k2);
        weights[i] = c * c;
    }
}

struct Sums {
    double x = 0.0;
    double xx = 0.0;
    double y = 0.0;
    double xy = 0.0;
};

// The sums in index order: the form every result must match.
void accumulate(Sums& sums, const std::int32_t* x, const std::int32_t* y, int from, int to) {
    for (int i = from; i < to; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        sums.x += xi;
        sums.xx += xi * xi;
        sums.y += yi;
        sums.xy += xi * yi;
    }
}

// The same sums in sumLanes independent running sums per quantity, and a bound
// on the magnitude of the samples of y (their bits ORed together, each sample
// first folded to |y| or |y| - 1), which with the sum of x^2 tells whether the
// sums are exact. The bound costs integer operations, which the processor runs
// beside the double additions that limit this loop.
constexpr int sumLanes = 4;
constexpr double exactLimit = 9007199254740992.0;  // 2^53

struct LaneSums {
    double x[sumLanes] = {};
    double xx[sumLanes] = {};
    double y[sumLanes] = {};
    double xy[sumLanes] = {};
    std::uint32_t yBits[sumLanes] = {};
    std::int64_t count = 0;  // samples summed
};

inline std::uint32_t foldedMagnitude(std::int32_t sample) {
    return static_cast<std::uint32_t>(sample ^ (sample >> 31));  // |sample|, or |sample| - 1 when negative
}

KOVRA_AVX2_CLONES
void accumulateInLanes(LaneSums& total, const std::int32_t* x, const std::int32_t* y, int from, int to) {
    LaneSums sums = total;  // a local copy stays in registers
    int i = from;
    for (; to - i >= sumLanes; i += sumLanes) {
        for (int lane = 0; lane < sumLanes; ++lane) {
            const double xi = x[i + lane];
            const double yi = y[i + lane];
            sums.x[lane] += xi;
            sums.xx[lane] += xi * xi;
            sums.y[lane] += yi;
            sums.xy[lane] += xi * yi;
            sums.yBits[lane] |= foldedMagnitude(y[i + lane]);
        }
    }
    for (int lane = 0; i < to; ++i, ++lane) {
        const double xi = x[i];
        const double yi = y[i];
        sums.x[lane] += xi;
        sums.xx[lane] += xi * xi;
        sums.y[lane] += yi;
        sums.xy[lane] += xi * yi;
        sums.yBits[lane] |= foldedMagnitude(y[i]);
    }
    sums.count += to > from ? to - from : 0;
    total = sums;
}

// The lanes' sums, when they are exactly the index-order sums: when no product
// and no partial sum on the way (in any order) reaches 2^53, where rounding
// begins, every operation was exact.
//  - The squares are never negative, so a computed sum of x^2 below 2^53 means
//    that none of its products or partial sums reached 2^53 (rounding is
//    monotonic and 2^53 is a double): it is exact, and |x| <= sqrt(sum x^2).
//  - |y| <= Y, the bound from the ORed bits. Then |x * y| and every partial
//    sum of the products are at most Y * sum |x| <= Y * sqrt(m * sum x^2)
//    (Cauchy-Schwarz, m samples summed); the partial sums of x are at most
//    sqrt(m * sum x^2), those of y at most m * Y.
// The test keeps a factor of two to the limit, so that its own rounding
// cannot matter.
bool exactSums(const LaneSums& lanes, Sums& sums) {
    double xx = 0.0;
    std::uint32_t yBits = 0;
    for (int lane = 0; lane < sumLanes; ++lane) {
        xx += lanes.xx[lane];
        yBits |= lanes.yBits[lane];
    }
    const double m = static_cast<double>(lanes.count);
    const double yBound = static_cast<double>(yBits) + 1.0;
    const double halfLimit = exactLimit / 2.0;
    if (!(xx < exactLimit && yBound * std::sqrt(m * xx) < halfLimit && m * yBound < halfLimit)) {
        return false;
    }
    Sums total;
    total.xx = xx;
    for (int lane = 0; lane < sumLanes; ++lane) {
        total.x += lanes.x[lane];
        total.y += lanes.y[lane];
        total.xy += lanes.xy[lane];
    }
    sums = total;
    return true;
}

// Truncation toward zero with the out-of-range rules; the range is checked
// before any conversion, as converting an out-of-range double is undefined.
inline std::int32_t truncateToInt32(double value) {
    constexpr double int64Limit = 9223372036854775808.0;  // 2^63
    if (!(value >= -int64Limit && value < int64Limit)) {  // also not-a-number
        return 0;
    }
    const auto truncated = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncated)));
}

// Whether gain * x + offset truncates into the int32 range for every sample of
// the block. With a finite gain and offset the rounded line is monotonic in x,
// so every value lies between the values at the block's smallest and largest
// sample. A whole unit of margin, so that a compiler contracting the line into
// a fused multiply-add in one place and not the other cannot cross the limit.
bool blockStaysInInt32(const std::int32_t* x, double gain, double offset) {
    std::int32_t lowest = x[0];
    std::int32_t highest = x[0];
    for (int j = 1; j < lineBlock; ++j) {
        lowest = std::min(lowest, x[j]);
        highest = std::max(highest, x[j]);
    }
    const auto wellInside = [](double value) { return value >= -2147483648.0 && value <= 2147483647.0; };
    return wellInside(gain * static_cast<double>(lowest) + offset) &&
           wellInside(gain * static_cast<double>(highest) + offset);
}

}  // namespace

void findBurstWindow(const std::int32_t* channel, int n, double threshold, std::int32_t& taperStartOut,
                     std::int32_t& burstStartOut, std::int32_t& burstEndOut, std::int32_t& taperEndOut,
                     int taperWidthSamples) {
    taperStartOut = 0;
    burstStartOut = 0;
    burstEndOut = 0;
    taperEndOut = 0;
    if (n <= 0) {
        return;
    }
    const MagnitudeTest test = magnitudeTest(threshold);
    const int first = firstExceeding(channel, n, test);
    if (first < n) {
        burstStartOut = std::max(first - burstMargin, 0);
        taperStartOut = clampIndex(std::int64_t{burstStartOut} - taperWidthSamples, n);
    }
    const int last = lastExceeding(channel, burstStartOut, n, test);
    if (last >= 0) {
        burstEndOut = std::min(last + burstMargin, n);
        taperEndOut = clampIndex(std::int64_t{burstEndOut} + taperWidthSamples, n);
    }
}

void buildBlendWeights(double* weights, int n, std::int32_t taperStartIndex, std::int32_t burstStartIndex,
                       std::int32_t burstEndIndex, std::int32_t taperEndIndex) {
    if (n <= 0) {
        return;
    }
    const int rise = clampIndex(taperStartIndex, n);
    const int flat = clampIndex(burstStartIndex, n);
    const int fall = clampIndex(burstEndIndex, n);
    const int end = clampIndex(taperEndIndex, n);

    fill(weights, 0, rise, 0.0);
    writeRisingTaper(weights, rise, flat, taperStartIndex, burstStartIndex);
    fill(weights, flat, fall, 1.0);
    writeFallingTaper(weights, fall, end, burstEndIndex, taperEndIndex);
    fill(weights, end, n, 0.0);
}

namespace {

// The fit's sums over the samples outside the burst, and the range left out:
// the sums run over [0, firstEnd) and [secondStart, n).
struct FitSums {
    Sums sums;
    int firstEnd = 0;
    int secondStart = 0;
};

FitSums fitSums(const std::int32_t* x, const std::int32_t* y, int n, std::int32_t burstStartIndex,
                std::int32_t burstEndIndex) {
    // The samples with i < burstStart or i > burstEnd: two branch-free ranges,
    // or all of them when the burst is inverted.
    FitSums fit;
    fit.firstEnd = std::max(n, 0);
    fit.secondStart = fit.firstEnd;
    if (n > 0 && burstStartIndex <= burstEndIndex) {
        fit.firstEnd = clampIndex(burstStartIndex, n);
        fit.secondStart = clampIndex(std::int64_t{burstEndIndex} + 1, n);
    }
    LaneSums lanes;
    accumulateInLanes(lanes, x, y, 0, fit.firstEnd);
    accumulateInLanes(lanes, x, y, fit.secondStart, n);
    if (!exactSums(lanes, fit.sums)) {
        // Large samples: a lane order would round differently.
        fit.sums = Sums{};
        accumulate(fit.sums, x, y, 0, fit.firstEnd);
        accumulate(fit.sums, x, y, fit.secondStart, n);
    }
    return fit;
}

void lineFromSums(const Sums& sums, int n, double& gain, double& offset) {
    // Divided by n, the full length, not by the count summed.
    const double count = n;
    const double mx = sums.x / count;
    const double mxx = sums.xx / count;
    const double my = sums.y / count;
    const double mxy = sums.xy / count;
    const double d = mx * mx - mxx;
    gain = (my * mx - mxy) / d;
    offset = (mxy * mx - my * mxx) / d;
}

// Whether gain * x + offset lies far inside the int32 range for every sample
// of the half, so that the whole half can be mapped without a check. No
// sample summed by the fit is larger in magnitude than the square root of
// their sum of squares; the few it left out (the burst) are looked at one by
// one. Half the range as the limit, and a margin on the bound: far more than
// any rounding of the sums or of the line can make up.
bool wholeHalfStaysInInt32(const std::int32_t* x, const FitSums& fit, double gain, double offset) {
    if (!std::isfinite(gain) || !std::isfinite(offset)) {
        return false;
    }
    double largestSquare = fit.sums.xx;
    for (int i = fit.firstEnd; i < fit.secondStart; ++i) {
        const double xi = x[i];
        largestSquare = std::max(largestSquare, xi * xi);
    }
    const double largest = std::sqrt(largestSquare) * (1.0 + 1e-6) + 1.0;
    return std::fabs(gain) * largest + std::fabs(offset) < 1073741824.0;  // 2^30
}

// applyLine and blendChannels in one pass, for a line that wholeHalfStaysInInt32
// has cleared: each sample is mapped (as applyLine's unchecked form does) and
// blended (as blendChannels does) while it is at hand. restrict: the four
// arrays never overlap.
KOVRA_AVX2_CLONES
void mapAndBlend(std::int32_t* first, const std::int32_t* second, const double* weights, int from, int to, double gain,
                 double offset, double* output) {
    std::int32_t* __restrict x = first;
    const std::int32_t* __restrict y = second;
    const double* __restrict w = weights;
    double* __restrict out = output;
    for (int i = from; i < to; ++i) {
        const auto mapped = static_cast<std::int32_t>(gain * static_cast<double>(x[i]) + offset);
        x[i] = mapped;
        out[i] = static_cast<double>(y[i]) * w[i] + static_cast<double>(mapped) * (1.0 - w[i]);
    }
}

// The same where the weight is 0.0, which is written to the weights too: y *
// 0.0 + m * 1.0 is m exactly (a signed zero added to m changes nothing, and to
// m = 0 gives +0.0, as m does).
KOVRA_AVX2_CLONES
void mapWhereWeightIsZero(std::int32_t* first, double* weights, int from, int to, double gain, double offset,
                          double* output) {
    std::int32_t* __restrict x = first;
    double* __restrict w = weights;
    double* __restrict out = output;
    for (int i = from; i < to; ++i) {
        const auto mapped = static_cast<std::int32_t>(gain * static_cast<double>(x[i]) + offset);
        x[i] = mapped;
        w[i] = 0.0;
        out[i] = static_cast<double>(mapped);
    }
}

// And where it is 1.0 (written likewise): y * 1.0 + m * 0.0 is y exactly.
KOVRA_AVX2_CLONES
void mapWhereWeightIsOne(std::int32_t* first, const std::int32_t* second, double* weights, int from, int to,
                         double gain, double offset, double* output) {
    std::int32_t* __restrict x = first;
    const std::int32_t* __restrict y = second;
    double* __restrict w = weights;
    double* __restrict out = output;
    for (int i = from; i < to; ++i) {
        x[i] = static_cast<std::int32_t>(gain * static_cast<double>(x[i]) + offset);
        w[i] = 1.0;
        out[i] = static_cast<double>(y[i]);
    }
}

// A whole taper's weights depend on its length alone (the angle is the index
// within the taper times a step given by the length), so those of the last
// length are kept in the state's TaperTable: the tapers of the usual window
// then cost no sine or cosine after the first half (the 128 of a window cost
// about as much as mapping a thousand samples). Only for a taper no longer than
// the table and written whole, as findBurstWindow's always are; any other is
// computed as it stands.
//
// write is writeRisingTaper or writeFallingTaper; the taper runs over
// [taperFrom, taperTo), of which [from, to) is written.
using TaperWriter = void (*)(double* weights, int from, int to, std::int32_t taperFrom, std::int32_t taperTo);

void copyTaper(TaperTable& table, TaperWriter write, double* weights, int from, int to, std::int32_t taperFrom,
               std::int32_t taperTo) {
    const std::int64_t length = std::int64_t{taperTo} - taperFrom;
    if (from != taperFrom || to != taperTo || length > taperWidth) {
        write(weights, from, to, taperFrom, taperTo);
        return;
    }
    if (table.length != length) {
        write(table.weights, 0, to - from, 0, to - from);
        table.length = length;
    }
    std::copy_n(table.weights, to - from, weights + from);
}

// The ranges of the window cut to [0, n), when they follow each other in
// order: then buildBlendWeights writes each index once, the flat parts
// exactly 0.0 and 1.0.
struct OrderedWindow {
    int rise = 0;
    int flat = 0;
    int fall = 0;
    int end = 0;
};

bool orderedWindow(const ProcessingState& state, int n, OrderedWindow& window) {
    window = {clampIndex(state.taperStart, n), clampIndex(state.burstStart, n), clampIndex(state.burstEnd, n),
              clampIndex(state.taperEnd, n)};
    return window.rise <= window.flat && window.flat <= window.fall && window.fall <= window.end;
}

// Writes the weights of an ordered window (those buildBlendWeights gives) and
// maps and blends the half in the same pass: the flat parts of the weights are
// written while the samples are at hand, not in a pass of their own over an
// array twice the size of a channel. Only the tapers are blended with the
// weights; the flat parts take what their weights of 0.0 and 1.0 give.
void weighMapAndBlendHalf(ProcessingState& state, std::int32_t* first, const std::int32_t* second, int n,
                          const OrderedWindow& window, double gain, double offset, double* output) {
    double* weights = state.blendWeights;
    copyTaper(state.risingTable, writeRisingTaper, weights, window.rise, window.flat, state.taperStart,
              state.burstStart);
    copyTaper(state.fallingTable, writeFallingTaper, weights, window.fall, window.end, state.burstEnd, state.taperEnd);
    mapWhereWeightIsZero(first, weights, 0, window.rise, gain, offset, output);
    mapAndBlend(first, second, weights, window.rise, window.flat, gain, offset, output);
    mapWhereWeightIsOne(first, second, weights, window.flat, window.fall, gain, offset, output);
    mapAndBlend(first, second, weights, window.fall, window.end, gain, offset, output);
    mapWhereWeightIsZero(first, weights, window.end, n, gain, offset, output);
}

}  // namespace

void fitLine(const std::int32_t* x, const std::int32_t* y, int n, double& gain, double& offset,
             std::int32_t burstStartIndex, std::int32_t burstEndIndex) {
    lineFromSums(fitSums(x, y, n, burstStartIndex, burstEndIndex).sums, n, gain, offset);
}

KOVRA_AVX2_CLONES
void applyLine(std::int32_t* x, int n, double gain, double offset) {
    // Block by block (still in one pass, the block stays in the cache): a
    // block whose values all fit converts in a branch-free loop; one with a
    // value outside, or a line that is not finite, takes the checked form.
    int i = 0;
    if (std::isfinite(gain) && std::isfinite(offset)) {
        for (; n - i >= lineBlock; i += lineBlock) {
            std::int32_t* block = x + i;
            if (blockStaysInInt32(block, gain, offset)) {
                for (int j = 0; j < lineBlock; ++j) {
                    block[j] = static_cast<std::int32_t>(gain * static_cast<double>(block[j]) + offset);
                }
            } else {
                for (int j = 0; j < lineBlock; ++j) {
                    block[j] = truncateToInt32(gain * static_cast<double>(block[j]) + offset);
                }
            }
        }
    }
    for (; i < n; ++i) {
        x[i] = truncateToInt32(gain * static_cast<double>(x[i]) + offset);
    }
}

KOVRA_AVX2_CLONES
void blendChannels(const std::int32_t* y, const std::int32_t* x, const double* weights, int n, double* output) {
    for (int i = 0; i < n; ++i) {
        output[i] = static_cast<double>(y[i]) * weights[i] + static_cast<double>(x[i]) * (1.0 - weights[i]);
    }
}

int findPeakIndex(const double* values, int n) {
    if (n < 1) {
        return 0;
    }
    int peak = 0;
    double largest = std::fabs(values[0]);
    for (int i = 1; i < n; ++i) {
        const double magnitude = std::fabs(values[i]);
        if (magnitude > largest) {
            largest = magnitude;
            peak = i;
        }
    }
    return peak;
}

void combineChannels(ProcessingState& state, std::int32_t* first, const std::int32_t* second, double* output, int n,
                     int thresholdScale, int recomputeWindow) {
    if (n < 0 || n > blendWeightCount) {
        return;
    }
    const double threshold = burstThreshold * thresholdScale;
    if (recomputeWindow != 0) {
        findBurstWindow(first, n, threshold, state.taperStart, state.burstStart, state.burstEnd, state.taperEnd,
                        taperWidth);
    }
    // The fit before the weights (neither depends on the other): the channels
    // are still in the cache from the split and the search.
    const FitSums fit = fitSums(first, second, n, state.burstStart, state.burstEnd);
    double gain = 0.0;
    double offset = 0.0;
    lineFromSums(fit.sums, n, gain, offset);
    const bool unchecked = wholeHalfStaysInInt32(first, fit, gain, offset);
    if (recomputeWindow != 0) {
        OrderedWindow window;
        if (unchecked && orderedWindow(state, n, window)) {
            weighMapAndBlendHalf(state, first, second, n, window, gain, offset, output);
            return;
        }
        buildBlendWeights(state.blendWeights, n, state.taperStart, state.burstStart, state.burstEnd, state.taperEnd);
    }
    if (unchecked) {
        // Every index takes the full blend: the weights of an earlier call
        // (perhaps for another n), or of a window out of order.
        mapAndBlend(first, second, state.blendWeights, 0, n, gain, offset, output);
        return;
    }
    applyLine(first, n, gain, offset);
    blendChannels(second, first, state.blendWeights, n, output);
}

void combineChannels(std::int32_t* first, const std::int32_t* second, double* output, int n, int thresholdScale,
                     int recomputeWindow) {
    combineChannels(defaultState, first, second, output, n, thresholdScale, recomputeWindow);
}

}  // namespace kovra
