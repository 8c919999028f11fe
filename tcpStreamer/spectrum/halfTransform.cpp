#include "spectrum/halfTransform.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "spectrum/apodization.h"

namespace kovra::spectrum {

namespace {

// The points zpd - wing ... zpd + wing of half (within 0 ... n - 1), less
// mean, times window[|i - zpd|], rotated into signal of N points: zpd first,
// the points before it at the end, zeros between.
void placeApodized(const double* half, int n, int zpd, double mean, const double* window, int wing, double* signal,
                   int N) {
    const int right = std::min(wing, n - 1 - zpd);
    const int left = std::min(wing, zpd);
    for (int d = 0; d <= right; ++d) signal[d] = (half[zpd + d] - mean) * window[d];
    std::fill(signal + right + 1, signal + N - left, 0.0);
    for (int d = 1; d <= left; ++d) signal[N - d] = (half[zpd - d] - mean) * window[d];
}

// The Mertz ramp over the double-sided part, when the wings differ: 0 at the
// end of the short wing, 1/2 at zpd, 1 at the other end.
void applyRamp(int n, int zpd, double* signal, int N) {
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
        double& point = offset >= 0 ? signal[offset] : signal[N + offset];
        point *= weight;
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

bool prepareHalf(const kovra_SpectrumSettings& settings, const Layout& layout, const double* half, bool withPhase,
                 double* signal, double* phaseSignal, Workspace& workspace) {
    const int n = layout.halfLength;
    const int N = layout.transformSize;
    const int zpd = settings.zpd >= 0 ? settings.zpd : largestMagnitudeIndex(half, n);
    const double mean = std::accumulate(half, half + n, 0.0) / n;

    // The window over the longer wing: M - 1 = max(zpd, n - 1 - zpd).
    const int wing = std::max(zpd, n - 1 - zpd);
    workspace.window.resize(static_cast<std::size_t>(wing) + 1);
    apodizationTable(settings.apodization, wing, workspace.window.data());
    placeApodized(half, n, zpd, mean, workspace.window.data(), wing, signal, N);
    applyRamp(n, zpd, signal, N);
    if (!withPhase) return false;

    // The double-sided part, limited by the phase resolution.
    int reach = std::min(zpd, n - 1 - zpd);
    if (settings.phaseResolution > 0.0) {
        const double limit = std::floor(1.0 / (layout.pointSpacing * settings.phaseResolution)) - 1.0;
        if (limit < reach) reach = std::max(0, static_cast<int>(limit));
    }
    // Nothing double-sided, or the whole symmetric half: the same signal as B.
    if (reach == 0 || reach == wing) return false;
    workspace.phaseWindow.resize(static_cast<std::size_t>(reach) + 1);
    apodizationTable(settings.apodization, reach, workspace.phaseWindow.data());
    placeApodized(half, n, zpd, mean, workspace.phaseWindow.data(), reach, phaseSignal, N);
    return true;
}

}  // namespace kovra::spectrum
