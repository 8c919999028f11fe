#pragma once
// The interferogram of a sample's single-beam spectrum (sampleSpectrum.h), as
// the simulated instrument samples it: at the laser wavenumber and sampling
// interval that hosts assume by default, with its zero path difference a
// quarter of a point off the burst index, so that a host must correct the
// phase to get the spectrum back.
#include <cstddef>
#include <vector>

#include "frameEncoder.h"
#include "instrumentSimulator.h"

namespace kovrasim {

inline constexpr double kLaserWavenumber = 15798.0;  // cm-1
inline constexpr double kSamplingInterval = 0.5;     // laser wavelengths per point
// The zero path difference lies this fraction of a point before the burst
// index: point burst + j sits at the path difference (j + kZpdOffset) dx.
inline constexpr double kZpdOffset = 0.25;

class SampleInterferogram {
public:
    // The interferogram of one scan at point burst + offset, for |offset| below
    // kMaxPairsPerHalf (0 beyond), in the low-gain channel's units: the
    // background's is kBurstAmplitude at the burst, and every sample is on
    // that one scale.
    double at(std::ptrdiff_t offset) const {
        const std::ptrdiff_t index = offset + static_cast<std::ptrdiff_t>(kMaxPairsPerHalf);
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(values_.size())) return 0.0;
        return values_[static_cast<std::size_t>(index)];
    }

private:
    friend struct PlayedInterferograms;
    std::vector<double> values_;  // offsets -kMaxPairsPerHalf ... kMaxPairsPerHalf - 1
};

// Computed on first use, once for every sample (not none), and kept: a frame
// then costs no transform.
const SampleInterferogram& sampleInterferogram(Sample sample);

}  // namespace kovrasim
