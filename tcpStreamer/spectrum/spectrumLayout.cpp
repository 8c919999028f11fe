/*
 * Decides whether a call can be carried out and which values, transform size and output points it
 * uses. The three public functions build on one another: layoutFor divides by the laser wavenumber
 * and multiplies by the zero filling unchecked, so checkSettings must have passed, and checkValues
 * needs the finished layout to find the halves in use. Each stops at its first refusal, and a
 * layout from a refused call may be partly filled.
 */
#include "spectrum/spectrumLayout.h"

#include <algorithm>
#include <cmath>

namespace kovra::spectrum {

namespace {

bool within(int value, int lowest, int highest) { return value >= lowest && value <= highest; }

// The smallest power of two that holds the zero-filled half: 1000 values filled twice need 2000
// and get 2048, while 1024 get exactly 2048. The bounds on both factors keep the product at or
// below 2^20, so neither it nor the doubling overflows.
int transformSizeFor(int halfLength, int zeroFilling) {
    const int least = halfLength * zeroFilling;
    int size = 1;
    while (size < least) size *= 2;
    return size;
}

// The output points of the range [first, last]: the first point at or above
// first and the last at or below last, found with the same expression that
// gives each point its wavenumber.
void rangePoints(double first, double last, Layout& layout) {
    const int highest = layout.transformSize / 2;
    const double perWavenumber = layout.transformSize * layout.pointSpacing;
    const auto estimate = [&](double wavenumber) {
        // Clamped before the cast, since converting a double outside int's range is undefined. The
        // limits -1 and highest + 1 still mark a wavenumber as outside the points.
        return static_cast<int>(std::clamp(std::floor(wavenumber * perWavenumber), -1.0, highest + 1.0));
    };
    // The estimate may be a point off through rounding, so the loops settle it. With points 2 cm-1
    // apart and the range 3 to 9, begin goes from 1 to 2 (4 cm-1) and end from 5 back to 4 (8
    // cm-1).
    int begin = std::max(estimate(first), 0);
    while (begin > 0 && layout.wavenumber(begin - 1) >= first) --begin;
    while (begin <= highest && layout.wavenumber(begin) < first) ++begin;
    int end = std::min(estimate(last) + 1, highest);
    while (end < highest && layout.wavenumber(end + 1) <= last) ++end;
    while (end >= 0 && layout.wavenumber(end) > last) --end;
    // A range between two points leaves end below begin: 5 to 5.5 at that spacing gives begin 3
    // and end 2, so points() is 0 and layoutFor refuses it.
    layout.firstPoint = begin;
    layout.lastPoint = end;
}

}  // namespace

Result checkSettings(const kovra_SpectrumSettings* settings) {
    // The size is compared before any other field is read, as a struct of another size may not
    // have the same fields.
    if (settings == nullptr || settings->structSize != static_cast<int>(sizeof(kovra_SpectrumSettings))) {
        return badSettings;
    }
    const kovra_SpectrumSettings& s = *settings;
    if (!within(s.apodization, KOVRA_BOXCAR, KOVRA_NORTON_BEER_STRONG) ||
        !within(s.phaseCorrection, KOVRA_PHASE_MERTZ, KOVRA_PHASE_STORED) ||
        !within(s.sweeps, KOVRA_SWEEPS_BOTH, KOVRA_SWEEPS_SINGLE) || !within(s.zeroFilling, 1, mostZeroFilling) ||
        s.zpd < -1) {
        return badSettings;
    }
    // The point spacing must be a usable positive length, so that every
    // wavenumber is finite.
    const double spacing = s.samplingInterval / s.laserWavenumber;
    // Two valid numbers can still have a quotient that underflows or overflows; isnormal refuses
    // zero, subnormal and infinite spacings.
    if (!std::isfinite(s.laserWavenumber) || !(s.laserWavenumber > 0.0) || !std::isfinite(s.samplingInterval) ||
        !(s.samplingInterval > 0.0) || !std::isnormal(spacing)) {
        return badSettings;
    }
    if (!std::isfinite(s.phaseResolution) || s.phaseResolution < 0.0) return badSettings;
    // NaN has to be refused by isfinite, because the comparison of the limits is false for it.
    // Equal limits pass and can select a single point.
    if (!std::isfinite(s.firstWavenumber) || !std::isfinite(s.lastWavenumber) || s.firstWavenumber > s.lastWavenumber) {
        return badSettings;
    }
    return ok;
}

Result layoutFor(const kovra_SpectrumSettings& settings, int count, Layout& layout) {
    if (count < 0 || count > mostValues) return badValues;
    if (settings.sweeps == KOVRA_SWEEPS_SINGLE) {
        layout.halfLength = count;
        layout.firstHalf = 0;
        layout.halves = 1;
    } else {
        // Two sweeps share the values equally, so an odd count is refused even when only one of
        // them is used.
        if (count % 2 != 0) return badValues;
        layout.halfLength = count / 2;
        layout.firstHalf = settings.sweeps == KOVRA_SWEEPS_REVERSE ? 1 : 0;
        layout.halves = settings.sweeps == KOVRA_SWEEPS_BOTH ? 2 : 1;
    }
    if (layout.halfLength < shortestHalf) return badValues;
    layout.transformSize = transformSizeFor(layout.halfLength, settings.zeroFilling);
    layout.pointSpacing = settings.samplingInterval / settings.laserWavenumber;
    if (settings.firstWavenumber == 0.0 && settings.lastWavenumber == 0.0) {
        layout.firstPoint = 0;
        layout.lastPoint = layout.transformSize / 2;
    } else {
        rangePoints(settings.firstWavenumber, settings.lastWavenumber, layout);
        if (layout.points() < 1) return badSettings;
    }
    return ok;
}

Result checkValues(const kovra_SpectrumSettings& settings, const Layout& layout, const double* values,
                   const Output& output, const int* points) {
    if (values == nullptr || output.spectrum == nullptr || points == nullptr) return badValues;
    if (settings.phaseCorrection == KOVRA_PHASE_STORED && output.phase == nullptr) return badValues;
    // zpd is compared with the length of one half, not with the whole count; -1 passes.
    if (settings.zpd >= layout.halfLength) return badValues;
    // Only the halves in use are scanned: with the forward half alone, a NaN in the reverse half
    // does not refuse the call.
    const double* first = values + static_cast<std::ptrdiff_t>(layout.firstHalf) * layout.halfLength;
    const double* end = first + static_cast<std::ptrdiff_t>(layout.halves) * layout.halfLength;
    if (!std::all_of(first, end, [](double value) { return std::isfinite(value); })) return badValues;
    return ok;
}

}  // namespace kovra::spectrum
