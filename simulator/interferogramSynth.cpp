/*
 * Builds both channels of a frame point by point from one signal, either the plain burst formula
 * or a sample's precomputed interferogram. Each channel applies its own gain and offset, adds
 * seeded noise and is clamped to 32 bits. The same shape gives the same frame again.
 */
#include "interferogramSynth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "sampleInterferogram.h"

namespace kovrasim {
namespace {

constexpr double kBurstWidth = 24.0;   // points over which the burst decays to 1/e
constexpr double kFringePeriod = 8.0;  // points per fringe of the burst
constexpr int kHighGainOffset = 100;   // the two channels' electronics differ in offset
constexpr int kLowGainOffset = -3;
constexpr int kHighGainNoise = 24;  // peak-to-peak of the added noise
constexpr int kLowGainNoise = 2;

// Small deterministic generator, so a frame can be reproduced from its seed.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    int next(int span) {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat soonest, so eight are dropped; span 24 gives -24
        // to 24.
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(2 * span + 1)) - span;
    }

private:
    std::uint32_t state_;
};

std::int32_t saturate(double value) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Clamping comes before the cast because converting an out-of-range double is undefined.
    return static_cast<std::int32_t>(std::clamp(std::round(value), lowest, highest));
}

}  // namespace

TwoChannels synthesizeInterferogram(const InterferogramShape& shape) {
    const std::size_t q = shape.pairsPerHalf;
    // With q at 0, q - 1 would wrap around.
    const double burst = static_cast<double>(std::min(shape.burstIndex, q > 0 ? q - 1 : 0));
    const double scans = std::max(shape.scans, 1);
    Noise noise(shape.noiseSeed);
    TwoChannels channels;
    channels.first.resize(2 * q);
    channels.second.resize(2 * q);
    const SampleInterferogram* played = shape.sample == Sample::none ? nullptr : &sampleInterferogram(shape.sample);
    for (std::size_t point = 0; point < 2 * q; ++point) {
        // The distance restarts in the second half: q = 4 and burst 1 give -1, 0, 1, 2 twice.
        double d = static_cast<double>(point % q) - burst;
        double signal = played != nullptr ? played->at(static_cast<std::ptrdiff_t>(d))
                                          : kBurstAmplitude * std::exp(-(d / kBurstWidth) * (d / kBurstWidth)) *
                                                std::cos(2.0 * std::numbers::pi * d / kFringePeriod);
        // Signal and offset grow with the scans, the noise does not. A plain burst peaks at 16 *
        // 4000 + 100 = 64100 per scan, so it saturates from 33503 scans on.
        double highGain = scans * (kHighGainFactor * signal + kHighGainOffset) + noise.next(kHighGainNoise);
        double lowGain = scans * (signal + kLowGainOffset) + noise.next(kLowGainNoise);
        channels.first[point] = saturate(highGain);
        channels.second[point] = saturate(lowGain);
    }
    return channels;
}

}  // namespace kovrasim
