#pragma once
// What a call's settings and count make of the interferogram: the halves that
// are transformed, the transform size and the output points, each check with
// the code that refuses it.
#include "kovraSpectrum.h"
#include "spectrum/spectrum.h"

namespace kovra::spectrum {

// Bounds of the values a call takes.
inline constexpr int shortestHalf = 16;
inline constexpr int mostValues = 65536;
inline constexpr int mostZeroFilling = 16;

struct Layout {
    int halfLength = 0;         // n: the values of one transformed half
    int firstHalf = 0;          // the first half transformed (1: the reverse half alone)
    int halves = 1;             // halves transformed, averaged when 2
    int transformSize = 0;      // N, a power of two
    double pointSpacing = 0.0;  // dx, cm
    int firstPoint = 0;         // output points k = firstPoint ... lastPoint
    int lastPoint = 0;

    int points() const { return lastPoint - firstPoint + 1; }
    int transformPoints() const { return transformSize / 2 + 1; }
    double wavenumber(int point) const { return point / (transformSize * pointSpacing); }
};

// The fields of settings (null included): ok or badSettings.
Result checkSettings(const kovra_SpectrumSettings* settings);

// The halves, transform size and output range for count values of checked
// settings: badValues for a count that cannot be transformed, badSettings for
// a range that holds no output point.
Result layoutFor(const kovra_SpectrumSettings& settings, int count, Layout& layout);

// The values of the halves that are used, the buffers and the zpd setting:
// ok or badValues.
Result checkValues(const kovra_SpectrumSettings& settings, const Layout& layout, const double* values,
                   const Output& output, const int* points);

}  // namespace kovra::spectrum
