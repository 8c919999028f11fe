#include "spectrum/halfTransform.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kovra::spectrum {

namespace {

// The points zpd - wing ... zpd + wing of the half (within 0 ... n - 1),
// less the mean, times window[|i - zpd|], rotated into N points of signal
// (every stride-th double): zpd first, the points before it at the end,
// zeros between.
void placeApodized(const HalfPlan& plan, int n, const double* window, int wing, double* signal, int stride, int N) {
    const double* half = plan.values;
    const int zpd = plan.zpd;
    const double mean = plan.mean;
    const int right = std::min(wing, n - 1 - zpd);
    const int left = std::min(wing, zpd);
    for (int d = 0; d <= right; ++d) signal[d * stride] = (half[zpd + d] - mean) * window[d];
    for (int j = right + 1; j < N - left; ++j) signal[j * stride] = 0.0;
    for (int d = 1; d <= left; ++d) signal[(N - d) * stride] = (half[zpd - d] - mean) * window[d];
}

// The Mertz ramp over the double-sided part, when the wings differ: 0 at the
// end of the short wing, 1/2 at zpd, 1 at the other end.
void applyRamp(int n, int zpd, double* signal, int stride, int N) {
    const int shortWing = std::min(zpd, n - 1 - zpd);
    if (zpd == n - 1 - zpd) return;
    if (shortWing == 0) {
        signal[0] *= 0.5;
        return;
    }
    const double scale = 1.0 / (2.0 * shortWing);
    // Offset d from zpd runs from -shortWing (j = 0) to +shortWing (j = 2S - 2)
    // toward the long wing: d > 0 to the right when the left wing is short.
    const bool leftIsShort = zpd < n - 1 - zpd;
    for (int d = -shortWing; d <= shortWing; ++d) {
        const double weight = (d + shortWing) * scale;
        const int offset = leftIsShort ? d : -d;
        signal[(offset >= 0 ? offset : N + offset) * stride] *= weight;
    }
}

}  // namespace

int largestMagnitudeIndex(const double* half, int n) {
    int index = 0;
    double largest = std::fabs(half[0]);
    for (int i = 1; i < n; ++i) {
        const double magnitude = std::fabs(half[i]);
        if (magnitude > largest) {
            largest = magnitude;
            index = i;
        }
    }
    return index;
}

HalfPlan planHalf(const kovra_SpectrumSettings& settings, const Layout& layout, const double* half, bool withPhase) {
    const int n = layout.halfLength;
    HalfPlan plan;
    plan.values = half;
    plan.zpd = settings.zpd >= 0 ? settings.zpd : largestMagnitudeIndex(half, n);
    plan.mean = std::accumulate(half, half + n, 0.0) / n;
    plan.wing = std::max(plan.zpd, n - 1 - plan.zpd);
    // The double-sided part, limited by the phase resolution.
    plan.reach = std::min(plan.zpd, n - 1 - plan.zpd);
    if (settings.phaseResolution > 0.0) {
        const double limit = std::floor(1.0 / (layout.pointSpacing * settings.phaseResolution)) - 1.0;
        if (limit < plan.reach) plan.reach = std::max(0, static_cast<int>(limit));
    }
    plan.ownPhase = withPhase && plan.reach != 0 && plan.reach != plan.wing;
    return plan;
}

void writeSignal(const kovra_SpectrumSettings& settings, const Layout& layout, const HalfPlan& plan,
                 WindowCache& windows, double* signal, int stride) {
    const int N = layout.transformSize;
    placeApodized(plan, layout.halfLength, windows.table(settings.apodization, plan.wing), plan.wing, signal, stride,
                  N);
    applyRamp(layout.halfLength, plan.zpd, signal, stride, N);
}

void writePhaseSignal(const kovra_SpectrumSettings& settings, const Layout& layout, const HalfPlan& plan,
                      WindowCache& windows, double* signal, int stride) {
    placeApodized(plan, layout.halfLength, windows.table(settings.apodization, plan.reach), plan.reach, signal, stride,
                  layout.transformSize);
}

}  // namespace kovra::spectrum
