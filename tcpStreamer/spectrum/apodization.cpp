#include "spectrum/apodization.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kovraSpectrum.h"

namespace kovra::spectrum {

namespace {

// cos(pi d / wing) for d = 0 ... wing, by rotating the previous value one step
// (two multiplications a point instead of a cosine); each block of 64 starts
// from an exact cosine and sine, so the rounding of the rotation stays within
// a few units in the last place.
void cosineTable(int wing, double* table) {
    constexpr int block = 64;
    const double step = std::numbers::pi / wing;
    const double stepCos = std::cos(step);
    const double stepSin = std::sin(step);
    for (int start = 0; start <= wing; start += block) {
        double cosine = std::cos(step * start);
        double sine = std::sin(step * start);
        const int end = std::min(start + block, wing + 1);
        for (int d = start; d < end; ++d) {
            table[d] = cosine;
            const double next = cosine * stepCos - sine * stepSin;
            sine = sine * stepCos + cosine * stepSin;
            cosine = next;
        }
    }
}

// Sums of cosines a0 + a1 cos(pi t) + a2 cos(2 pi t) + a3 cos(3 pi t), from
// cos(pi t) by the multiple-angle formulas.
void cosineSum(int wing, double a0, double a1, double a2, double a3, double* table) {
    cosineTable(wing, table);
    for (int d = 0; d <= wing; ++d) {
        const double c = table[d];
        table[d] = a0 + a1 * c + a2 * (2.0 * c * c - 1.0) + a3 * c * (4.0 * c * c - 3.0);
    }
}

// Polynomials in u = 1 - t^2: b0 + b1 u + b2 u^2 + b4 u^4.
void nortonBeer(int wing, double b0, double b1, double b2, double b4, double* table) {
    for (int d = 0; d <= wing; ++d) {
        const double t = static_cast<double>(d) / wing;
        const double u = 1.0 - t * t;
        const double u2 = u * u;
        table[d] = b0 + b1 * u + b2 * u2 + b4 * u2 * u2;
    }
}

}  // namespace

void apodizationTable(int function, int wing, double* table) {
    switch (function) {
        case KOVRA_TRIANGULAR:
            for (int d = 0; d <= wing; ++d) table[d] = 1.0 - static_cast<double>(d) / wing;
            return;
        case KOVRA_HAPP_GENZEL: cosineSum(wing, 0.54, 0.46, 0.0, 0.0, table); return;
        case KOVRA_BLACKMAN_HARRIS_3: cosineSum(wing, 0.42323, 0.49755, 0.07922, 0.0, table); return;
        case KOVRA_BLACKMAN_HARRIS_4: cosineSum(wing, 0.35875, 0.48829, 0.14128, 0.01168, table); return;
        case KOVRA_NORTON_BEER_WEAK: nortonBeer(wing, 0.384093, -0.087577, 0.703484, 0.0, table); return;
        case KOVRA_NORTON_BEER_MEDIUM: nortonBeer(wing, 0.152442, -0.136176, 0.983734, 0.0, table); return;
        case KOVRA_NORTON_BEER_STRONG: nortonBeer(wing, 0.045335, 0.0, 0.554883, 0.399782, table); return;
        default: std::fill(table, table + wing + 1, 1.0); return;
    }
}

const double* WindowCache::table(int function, int wing) {
    for (const Entry& entry : entries_) {
        if (entry.function == function && entry.wing == wing) return entry.values.data();
    }
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    entry.values.resize(static_cast<std::size_t>(wing) + 1);
    apodizationTable(function, wing, entry.values.data());
    entry.function = function;
    entry.wing = wing;
    return entry.values.data();
}

}  // namespace kovra::spectrum
