#pragma once
// A plausible two-channel interferogram: a centre burst that decays into small
// wings (or, for a sample, the interferogram of its spectrum), seen by a high-gain channel (which crosses 20000 around the burst and
// is meant to be replaced there) and a low-gain channel that keeps the burst in
// range. Both halves (forward, then reverse) carry the burst at the same point.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instrumentSimulator.h"

namespace kovrasim {

struct InterferogramShape {
    std::size_t pairsPerHalf = 0;  // q; each channel gets 2q points
    std::size_t burstIndex = 0;    // within each half; clamped to q - 1
    int scans = 1;                 // coadded scans: the instrument sums them
    std::uint32_t noiseSeed = 0;   // frames differ by their noise
    // none: the plain burst; else that sample's interferogram (sampleInterferogram.h),
    // its zero path difference a quarter point before the burst index.
    Sample sample = Sample::none;
};

struct TwoChannels {
    std::vector<std::int32_t> first;   // high gain
    std::vector<std::int32_t> second;  // low gain
};

// Per scan, the low-gain channel peaks at this value at the burst; the high-gain
// channel is this many times larger.
inline constexpr int kBurstAmplitude = 4000;
inline constexpr int kHighGainFactor = 16;

TwoChannels synthesizeInterferogram(const InterferogramShape& shape);

}  // namespace kovrasim
