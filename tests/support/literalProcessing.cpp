/*
 * Computes an interferogram from a raw frame in plain loops. interferogramOfFrame splits each half
 * of the payload into two channels and hands them to combine. That finds the burst in the first
 * channel, fits a line from the first channel to the second outside the burst, maps the first
 * through it and blends the two by weight. The order of the floating-point operations is part of
 * the result, so rearranging them can change the last bits.
 */
#include "literalProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kovratest::literal {

// With 1000 samples, the first above the threshold at 100 and the last at 200, the burst is 98 to
// 202 and the tapers reach out to 34 and 266. When no sample exceeds the threshold all four bounds
// stay 0.
Window burstWindow(const std::vector<std::int32_t>& channel, double threshold) {
    const int n = static_cast<int>(channel.size());
    Window w;
    for (int i = 0; i < n; ++i) {
        // Converting to double first keeps the smallest int32 from overflowing when its sign is
        // dropped.
        if (std::fabs(static_cast<double>(channel[i])) > threshold) {
            w.burstStart = std::max(i - 2, 0);
            w.taperStart = std::max(w.burstStart - 64, 0);
            break;
        }
    }
    for (int i = n - 1; i > w.burstStart; --i) {
        if (std::fabs(static_cast<double>(channel[i])) > threshold) {
            w.burstEnd = std::min(i + 2, n);
            w.taperEnd = std::min(w.burstEnd + 64, n);
            break;
        }
    }
    return w;
}

// The five ranges join without gaps for a window from burstWindow, so no -1 remains. With a taper
// from 34 to 98 the weight is 0 at 34 and 0.5 at 66, and reaches 1 at 98. The divisions stand
// inside the loops, so an empty taper never divides by zero.
std::vector<double> blendWeights(const Window& w, int n) {
    constexpr double halfPi = 1.5707963267948966;
    std::vector<double> weights(static_cast<std::size_t>(n), -1.0);
    for (int i = 0; i < w.taperStart; ++i) weights[i] = 0.0;
    for (int i = w.taperStart; i < w.burstStart; ++i) {
        const double k1 = halfPi / static_cast<double>(w.burstStart - w.taperStart);
        const double s = std::sin(static_cast<double>(i - w.taperStart) * k1);
        weights[i] = s * s;
    }
    for (int i = w.burstStart; i < w.burstEnd; ++i) weights[i] = 1.0;
    for (int i = w.burstEnd; i < w.taperEnd; ++i) {
        const double k2 = halfPi / static_cast<double>(w.taperEnd - w.burstEnd);
        const double c = std::cos(static_cast<double>(i - w.burstEnd) * k2);
        weights[i] = c * c;
    }
    for (int i = w.taperEnd; i < n; ++i) weights[i] = 0.0;
    return weights;
}

void fitLine(const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y, const Window& w, double& gain,
             double& offset) {
    const int n = static_cast<int>(x.size());
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        if (i < w.burstStart || i > w.burstEnd) {
            const double xi = x[i];
            const double yi = y[i];
            sx += xi;
            sxx += xi * xi;
            sy += yi;
            sxy += xi * yi;
        }
    }
    const double mx = sx / n, mxx = sxx / n, my = sy / n, mxy = sxy / n;
    // If every x that counts is 0, this is 0 and both results become not-a-number, which mapSample
    // turns into 0.
    const double d = mx * mx - mxx;
    gain = (my * mx - mxy) / d;
    offset = (mxy * mx - my * mxx) / d;
}

std::int32_t mapSample(std::int32_t x, double gain, double offset) {
    const double v = gain * x + offset;
    // The range is tested before the cast, because converting a double outside int64 is undefined.
    // A value of 4294967301.9 passes, is cut to 4294967301 and keeps its low 32 bits, which are 5.
    if (std::isnan(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
}

std::vector<double> combine(std::vector<std::int32_t>& first, const std::vector<std::int32_t>& second,
                            int thresholdScale) {
    const int n = static_cast<int>(first.size());
    // The window and the fit must come from the first channel before the loop below overwrites it.
    // The second channel needs at least as many samples.
    const Window w = burstWindow(first, 20000.0 * thresholdScale);
    const std::vector<double> weights = blendWeights(w, n);
    double gain = 0.0, offset = 0.0;
    fitLine(first, second, w, gain, offset);
    std::vector<double> output(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        first[i] = mapSample(first[i], gain, offset);
        // Weight 1 takes the second channel alone and weight 0 the mapped first.
        output[i] = static_cast<double>(second[i]) * weights[i] + static_cast<double>(first[i]) * (1.0 - weights[i]);
    }
    return output;
}

namespace {

std::int32_t wordAt(const std::string& frame, std::size_t word) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data()) + 20 + 4 * word;
    // Words are big-endian: the bytes 0, 0, 1, 2 give 258. The shifts are done unsigned so that a
    // high first byte does not run into a sign bit.
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                     std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

}  // namespace

std::vector<double> interferogramOfFrame(const std::string& frame, int scans) {
    // The frame must hold at least its 20 header bytes, as the unsigned subtraction would wrap.
    const std::size_t words = (frame.size() - 20) / 4;
    const std::size_t q = words / 4;
    std::vector<double> interferogram(2 * q);
    for (int half = 0; half < 2; ++half) {
        std::vector<std::int32_t> even(q), odd(q);
        for (std::size_t i = 0; i < q; ++i) {
            // The second half is read backwards by pairs. With 16 words, q is 4; the first half
            // takes the pairs at 0, 2, 4, 6 and the second those at 14, 12, 10, 8.
            const std::size_t pair = half == 0 ? 2 * i : words - 2 - 2 * i;
            even[i] = wordAt(frame, pair);
            odd[i] = wordAt(frame, pair + 1);
        }
        const std::vector<double> output = combine(even, odd);
        std::copy(output.begin(), output.end(), interferogram.begin() + static_cast<std::ptrdiff_t>(half * q));
    }
    // Multiplying by the reciprocal can round differently from dividing each value, so a
    // bit-for-bit comparison depends on this form.
    const double scale = 1.0 / scans;
    for (double& value : interferogram) value *= scale;
    return interferogram;
}

}  // namespace kovratest::literal
