#pragma once
// Turns the two integer sample channels of one half-frame into one
// half-interferogram of doubles, and finds the peak of an interferogram.
//
// Where the first channel exceeds the burst threshold in magnitude (widened by
// two samples on each side: the burst) the result takes the second channel.
// Elsewhere it takes the first channel brought to the second channel's scale
// by a least-squares line fitted to the samples outside the burst. Tapers of up
// to 64 samples on each side blend the two with sin^2 / cos^2 weights.
//
// Every step is one pass over at most blendWeightCount samples, works on the
// caller's arrays or on the caller's ProcessingState, and allocates nothing. A
// state is unguarded: one acquisition run at a time uses it.
#include <cstdint>

#include "acquisition/frameFormat.h"

namespace kovra {

// The most samples of one half.
inline constexpr int blendWeightCount = static_cast<int>(maxPairsPerHalf);
inline constexpr double burstThreshold = 20000.0;
inline constexpr int taperWidth = 64;
inline constexpr int burstMargin = 2;

// The whole taper of the last length (-1: none yet), kept so that the usual
// window costs no sine or cosine after its first half.
struct TaperTable {
    std::int64_t length = -1;
    double weights[taperWidth] = {};
};

// What combineChannels keeps from one call to the next: the window and weights
// of the last call that recomputed them (all zero until then) and its tapers.
// Each instrument has its own, so that two runs at once share nothing.
struct ProcessingState {
    std::int32_t taperStart = 0;                             // first index of the rising taper
    std::int32_t burstStart = 0;                             // first index of the burst (weight 1.0)
    std::int32_t burstEnd = 0;                               // end of the flat part; the fit leaves this index out too
    std::int32_t taperEnd = 0;                               // end (exclusive) of the falling taper
    alignas(64) double blendWeights[blendWeightCount] = {};  // weight of the second channel
    TaperTable risingTable;
    TaperTable fallingTable;
};

// The state that the combineChannels without one works on, and its fields by
// the names the tests read them by.
ProcessingState& defaultProcessingState();
extern std::int32_t& taperStart;
extern std::int32_t& burstStart;
extern std::int32_t& burstEnd;
extern std::int32_t& taperEnd;
extern double (&blendWeights)[blendWeightCount];

// Combines n samples of one half into output. first is overwritten with the
// mapped samples; second is only read. The threshold is burstThreshold *
// thresholdScale. With recomputeWindow non-zero the window and blendWeights are
// computed from this call's first channel; with 0 the last ones are used again.
// An n outside [0, blendWeightCount] does nothing at all.
void combineChannels(ProcessingState& state, std::int32_t* first, const std::int32_t* second, double* output, int n,
                     int thresholdScale, int recomputeWindow);
// The same on defaultProcessingState().
void combineChannels(std::int32_t* first, const std::int32_t* second, double* output, int n, int thresholdScale,
                     int recomputeWindow);

// All four indices 0, then: the first i with |channel[i]| > threshold gives
// burstStart = max(i - 2, 0) and taperStart = max(burstStart - taperWidth, 0);
// the last such i above burstStart gives burstEnd = min(i + 2, n) and
// taperEnd = min(burstEnd + taperWidth, n).
void findBurstWindow(const std::int32_t* channel, int n, double threshold, std::int32_t& taperStartOut,
                     std::int32_t& burstStartOut, std::int32_t& burstEndOut, std::int32_t& taperEndOut,
                     int taperWidthSamples);

// weights[0, n): 0 before taperStart, sin^2 rising over [taperStart,
// burstStart), 1 over [burstStart, burstEnd), cos^2 falling over [burstEnd,
// taperEnd), 0 from taperEnd on; in that order, each range cut to [0, n), an
// empty or inverted range writing nothing.
void buildBlendWeights(double* weights, int n, std::int32_t taperStartIndex, std::int32_t burstStartIndex,
                       std::int32_t burstEndIndex, std::int32_t taperEndIndex);

// Least-squares line y ~ gain * x + offset over the i in [0, n) with
// i < burstStart or i > burstEnd. The sums are divided by n, not by the count
// summed (so the line differs from the plain fit whenever a burst is left out);
// the sums are bit for bit those taken in index order, although they are not
// always taken that way. A zero determinant gives not-a-number.
void fitLine(const std::int32_t* x, const std::int32_t* y, int n, double& gain, double& offset,
             std::int32_t burstStartIndex, std::int32_t burstEndIndex);

// x[i] = gain * x[i] + offset, truncated toward zero. Beyond the int32 range
// the low 32 bits of the int64 truncation are kept; not-a-number and values
// beyond the int64 range give 0.
void applyLine(std::int32_t* x, int n, double gain, double offset);

// output[i] = y[i] * weights[i] + x[i] * (1.0 - weights[i]).
void blendChannels(const std::int32_t* y, const std::int32_t* x, const double* weights, int n, double* output);

// Index of the first element of largest magnitude (0 for n < 1).
int findPeakIndex(const double* values, int n);

}  // namespace kovra
