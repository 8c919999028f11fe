// kovra_computeSpectrum over fuzzed settings and values (fuzzEntries.h gives
// the layout). The buffers are of exactly the capacity passed, so a write
// past them is a heap overflow for the sanitizer. A refusal writes no point
// (and, but for "too small", leaves the point count as it was); a spectrum
// has its points within the capacity and the range, ascending finite
// wavenumbers, and (of values of a sane size) finite values and phases in
// [-pi, pi].
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "fuzzChecks.h"
#include "fuzzEntries.h"
#include "kovraSpectrum.h"

namespace kovrafuzz {

namespace {

constexpr std::size_t headerBytes = 14;
constexpr double untouched = -12345.0;
// Values below this magnitude cannot overflow any sum or product of the
// transform (at most 2^20 points, squared in a magnitude).
constexpr double saneMagnitude = 1e100;

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::size_t left() const { return size_ - std::min(at_, size_); }
    const std::uint8_t* here() const { return data_ + at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A double field from one byte: the edges a host might pass by mistake, or
// the typical value scaled by the byte.
double fieldValue(std::uint8_t byte, double typical) {
    switch (byte % 16) {
        case 0: return 0.0;
        case 1: return -typical;
        case 2: return std::numeric_limits<double>::quiet_NaN();
        case 3: return std::numeric_limits<double>::infinity();
        case 4: return -std::numeric_limits<double>::infinity();
        case 5: return 1e-300;
        case 6: return 1e300;
        case 7: return typical * 1e-6;
        default: return typical * (byte / 128.0);
    }
}

}  // namespace

int fuzzComputeSpectrum(const std::uint8_t* data, std::size_t size) {
    if (size < headerBytes) return 0;
    ByteReader in(data, size);
    kovra_SpectrumSettings settings;
    kovra_defaultSpectrumSettings(&settings);
    settings.apodization = in.next() % 10 - 1;
    settings.phaseCorrection = in.next() % 7 - 1;
    settings.sweeps = in.next() % 6 - 1;
    settings.zeroFilling = in.next() % 19 - 1;
    const std::uint8_t zpdHigh = in.next();
    const std::uint8_t zpdLow = in.next();
    settings.zpd = (zpdHigh & 0x80) != 0 ? -1 : ((zpdHigh & 0x7f) << 8 | zpdLow) - 2;
    const std::uint8_t flags = in.next();
    const std::uint8_t laser = in.next();
    if ((flags & 0x01) != 0) settings.laserWavenumber = fieldValue(laser, 15798.0);
    settings.samplingInterval = fieldValue(in.next(), 0.5);
    settings.phaseResolution = std::fabs(fieldValue(in.next(), 16.0));
    const std::uint8_t first = in.next();
    const std::uint8_t last = in.next();
    if ((flags & 0x02) != 0) {
        settings.firstWavenumber = fieldValue(first, 400.0);
        settings.lastWavenumber = fieldValue(last, 4000.0);
    }
    if ((flags & 0x04) != 0) settings.structSize -= 8;
    const std::uint8_t capacityByte = in.next();
    const std::uint8_t more = in.next();
    const bool nullSettings = (more & 0x01) != 0 && (more & 0x02) != 0;
    const bool nullValues = (more & 0x04) != 0 && (more & 0x08) != 0;
    const bool nullWavenumbers = (more & 0x10) != 0;
    const bool nullPhase = (more & 0x20) != 0 && (more & 0x01) != 0;
    const bool rawDoubles = (more & 0x40) != 0;

    // The values: doubles as they stand (not-a-number and infinities
    // included), or 16-bit samples scaled to a detector's range.
    std::vector<double> values;
    if (rawDoubles) {
        values.resize(in.left() / sizeof(double));
        if (!values.empty()) std::memcpy(values.data(), in.here(), values.size() * sizeof(double));
    } else {
        for (std::size_t i = 0; i + 1 < in.left(); i += 2) {
            const auto sample = static_cast<std::int16_t>(in.here()[i] | in.here()[i + 1] << 8);
            values.push_back(sample / 3276.8);
        }
    }
    const int count = static_cast<int>(values.size());
    // Capacity: room for every point that zero filling of 16 can give, or
    // what byte 12 says.
    int transform = 1;
    while (transform < std::max(count, 1) * 16) transform *= 2;
    const int capacity = (flags & 0x08) != 0 ? capacityByte : transform / 2 + 1;

    std::vector<double> wavenumbers(static_cast<std::size_t>(capacity), untouched);
    std::vector<double> spectrum(static_cast<std::size_t>(capacity), untouched);
    std::vector<double> phase(static_cast<std::size_t>(capacity), 0.25);
    int points = -1;
    const int result = kovra_computeSpectrum(nullSettings ? nullptr : &settings, nullValues ? nullptr : values.data(),
                                             count, nullWavenumbers ? nullptr : wavenumbers.data(), spectrum.data(),
                                             nullPhase ? nullptr : phase.data(), capacity, &points);
    expect(result == 0 || result == KOVRA_SPECTRUM_BAD_SETTINGS || result == KOVRA_SPECTRUM_BAD_VALUES ||
               result == KOVRA_SPECTRUM_TOO_SMALL,
           "a result of 0, 19, 20 or 21");
    if (result != 0) {
        expect(capacity == 0 || spectrum[0] == untouched, "a refusal writes no point");
        if (result == KOVRA_SPECTRUM_TOO_SMALL) {
            expect(points > capacity, "too small: more points than the capacity");
        } else {
            expect(points == -1, "a refusal leaves the point count");
        }
        return 0;
    }
    expect(points >= 1 && points <= capacity, "the points within the capacity");
    const bool ranged = settings.firstWavenumber != 0.0 || settings.lastWavenumber != 0.0;
    if (!nullWavenumbers) {
        for (int k = 0; k < points; ++k) {
            const double w = wavenumbers[static_cast<std::size_t>(k)];
            expect(std::isfinite(w) && w >= 0.0, "a finite wavenumber");
            expect(k == 0 || w > wavenumbers[static_cast<std::size_t>(k - 1)], "ascending wavenumbers");
            expect(!ranged || (w >= settings.firstWavenumber && w <= settings.lastWavenumber),
                   "a wavenumber within the range");
        }
    }
    const bool sane = std::all_of(values.begin(), values.end(), [](double v) { return std::fabs(v) < saneMagnitude; });
    if (sane) {
        for (int k = 0; k < points; ++k) {
            expect(std::isfinite(spectrum[static_cast<std::size_t>(k)]), "a finite spectrum of sane values");
            if (settings.phaseCorrection != KOVRA_PHASE_STORED && !nullPhase) {
                const double p = phase[static_cast<std::size_t>(k)];
                expect(p >= -std::numbers::pi && p <= std::numbers::pi, "a phase in [-pi, pi]");
            }
        }
    }
    return 0;
}

}  // namespace kovrafuzz
