#pragma once
// Order statistics of a handful of measurements: benchmarks on a shared,
// noisy machine report medians of rounds, never a single round.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace kovrabench {

// The value below which a fraction (0..1) of the samples lies (nearest rank);
// 0 for no samples.
inline double quantile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const double rank = fraction * static_cast<double>(samples.size() - 1);
    return samples[static_cast<std::size_t>(rank + 0.5)];
}

inline double median(std::vector<double> samples) { return quantile(std::move(samples), 0.5); }

}  // namespace kovrabench
