/*
 * Computes a spectrum in two layers: the form of compute that takes raw buffers checks, lays out
 * and transforms, and the form that takes vectors sizes its arrays from the layout and then calls
 * it. Each half of the interferogram is planned, written into the borrowed workspace as a signal,
 * transformed, and folded into the output by Combination::add. The halves must be added in order,
 * because the second is averaged with what the first left in the spectrum buffer and the
 * workspace's phase arrays. Sources are views into the workspace's one transform array, so a half
 * has to be combined before the next transform overwrites it.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <span>

#include "spectrum/halfTransform.h"
#include "spectrum/pairedTransform.h"
#include "spectrum/spectrum.h"
#include "spectrum/spectrumLayout.h"
#include "spectrum/transformWorkspace.h"

namespace kovra::spectrum {

namespace {

using Complex = std::complex<double>;

// The phase of one output point as a unit vector (cosine, sine), and the
// spectrum's value there.
struct PhasedPoint {
    double cosine;
    double sine;
    // Holds the magnitude when it comes from unitVector; phasedPoint keeps that for the magnitude
    // correction and replaces it for the others.
    double value;
};

// The unit vector of z; (1, 0) for zero, as atan2(0, 0) is 0.
PhasedPoint unitVector(Complex z) {
    const double magnitude = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    if (magnitude == 0.0) return {1.0, 0.0, 0.0};
    return {z.real() / magnitude, z.imag() / magnitude, magnitude};
}

// Re B cos(phase) + Im B sin(phase), with the phase given as its unit vector.
double projected(Complex b, double cosine, double sine) { return b.real() * cosine + b.imag() * sine; }

// B is the signal's spectrum and P the one the phase is taken from. Only the two Mertz cases read
// P, and only the stored case reads the stored pair, so callers may pass placeholders for what a
// correction ignores.
PhasedPoint phasedPoint(int correction, Complex b, Complex p, double storedCosine, double storedSine) {
    switch (correction) {
        case KOVRA_PHASE_MERTZ: {
            PhasedPoint point = unitVector(p);
            point.value = projected(b, point.cosine, point.sine);
            return point;
        }
        case KOVRA_PHASE_MERTZ_SIGNED: {
            // atan(Im / Re) is atan2(Im, Re) turned by pi where Re is negative.
            PhasedPoint point = unitVector(p);
            // For P = -3 + 4i the unit vector (-0.6, 0.8) becomes (0.6, -0.8), the angle atan(4 /
            // -3), and the projected value changes sign with it. signbit also catches a real part
            // of -0.0; the test of the magnitude keeps (1, 0) for a zero P.
            if (std::signbit(p.real()) && point.value != 0.0) {
                point.cosine = -point.cosine;
                point.sine = -point.sine;
            }
            point.value = projected(b, point.cosine, point.sine);
            return point;
        }
        case KOVRA_PHASE_STORED: return {storedCosine, storedSine, projected(b, storedCosine, storedSine)};
        case KOVRA_PHASE_MAGNITUDE: return unitVector(b);
        // The real part of B is taken unrotated, while the phase reported is still B's own angle.
        default: {
            PhasedPoint point = unitVector(b);
            point.value = b.real();
            return point;
        }
    }
}

// What the halves' spectra are combined into, point by point.
struct Combination {
    const kovra_SpectrumSettings& settings;
    const Layout& layout;
    const Output& output;
    double* cosines;  // the stored phase, or the first half's
    double* sines;

    bool stored() const { return settings.phaseCorrection == KOVRA_PHASE_STORED; }
    // With a stored phase output.phase is input, so it must not be written even though it is
    // given.
    bool writesPhase() const { return output.phase != nullptr && !stored(); }

    // Half h of the layout's halves, B and P read from their transforms.
    void add(int h, const SpectrumSource& b, const SpectrumSource& p) const {
        const int points = layout.points();
        const int first = layout.firstPoint;
        const int correction = settings.phaseCorrection;
        const bool isStored = stored();
        const bool phase = writesPhase();
        // A single half is both first and last, so its phase goes straight to the output and the
        // arrays of cosines and sines are not touched.
        const bool last = h == layout.halves - 1;
        for (int j = 0; j < points; ++j) {
            // j counts output points and k transform points: with firstPoint 100, j = 0 reads k =
            // 100. k stays within 0 to N/2, which matters for a real transform, whose source holds
            // only that half.
            const int k = first + j;
            const PhasedPoint point =
                phasedPoint(correction, b.at(k), p.at(k), isStored ? cosines[j] : 1.0, isStored ? sines[j] : 0.0);
            // The first half overwrites whatever the caller's buffer held; the second averages
            // with it, so 2.0 and then 4.0 give 3.0.
            output.spectrum[j] = h == 0 ? point.value : 0.5 * (output.spectrum[j] + point.value);
            if (!phase) continue;
            if (!last) {
                cosines[j] = point.cosine;
                sines[j] = point.sine;
            } else if (h == 0) {
                output.phase[j] = std::atan2(point.sine, point.cosine);
            } else {
                // The angle of the sum of the two unit vectors: halves on
                // either side of the cut at pi average to pi, not to 0.
                output.phase[j] = std::atan2(sines[j] + point.sine, cosines[j] + point.cosine);
            }
        }
    }
};

// Expects settings, values and buffers that have passed the checks, with room for layout.points()
// in each buffer given; nothing is tested again here.
void computeChecked(const kovra_SpectrumSettings& settings, const Layout& layout, const double* values,
                    const Output& output, Workspace& workspace) {
    const int points = layout.points();
    if (output.wavenumbers != nullptr) {
        for (int j = 0; j < points; ++j) output.wavenumbers[j] = layout.wavenumber(layout.firstPoint + j);
    }
    const int correction = settings.phaseCorrection;
    const bool stored = correction == KOVRA_PHASE_STORED;
    const bool withPhaseTransform = correction == KOVRA_PHASE_MERTZ || correction == KOVRA_PHASE_MERTZ_SIGNED;
    // The stored phase as unit vectors, for every half; or room for the
    // phase of the first of two halves.
    if (stored || (output.phase != nullptr && layout.halves == 2)) {
        workspace.phaseCosine.resize(static_cast<std::size_t>(points));
        workspace.phaseSine.resize(static_cast<std::size_t>(points));
    }
    // The pointers are taken after the resizes, which may move the arrays. If neither resize ran
    // they may be null or too short, but then add does not read or write through them.
    const Combination combination{settings, layout, output, workspace.phaseCosine.data(), workspace.phaseSine.data()};
    if (stored) {
        for (int j = 0; j < points; ++j) {
            combination.cosines[j] = std::cos(output.phase[j]);
            combination.sines[j] = std::sin(output.phase[j]);
        }
    }

    std::array<HalfPlan, 2> plans{};
    for (int h = 0; h < layout.halves; ++h) {
        // For the reverse half alone of 1000 values, firstHalf is 1 and halfLength 500, so the
        // half starts at values + 500.
        const double* half = values + static_cast<std::ptrdiff_t>(layout.firstHalf + h) * layout.halfLength;
        // Both plans are made before any transform, since the choice of pairing below depends on
        // both.
        plans[static_cast<std::size_t>(h)] = planHalf(settings, layout, half, withPhaseTransform);
    }
    const int N = layout.transformSize;
    // Two halves whose P is B: their two B in one transform.
    if (layout.halves == 2 && !plans[0].ownPhase && !plans[1].ownPhase) {
        // The signals interleave, the first half at even indices and the second at odd ones, and
        // both must be written before the one transform.
        double* signal = pairedSignal(workspace, N);
        writeSignal(settings, layout, plans[0], workspace.windows, signal, 2);
        writeSignal(settings, layout, plans[1], workspace.windows, signal + 1, 2);
        SpectrumSource first, second;
        transformPair(workspace, N, first, second);
        combination.add(0, first, first);
        combination.add(1, second, second);
        return;
    }
    // Else half by half: B and P in one transform, or B alone.
    for (int h = 0; h < layout.halves; ++h) {
        const HalfPlan& plan = plans[static_cast<std::size_t>(h)];
        if (plan.ownPhase) {
            double* signal = pairedSignal(workspace, N);
            writeSignal(settings, layout, plan, workspace.windows, signal, 2);
            writePhaseSignal(settings, layout, plan, workspace.windows, signal + 1, 2);
            SpectrumSource b, p;
            transformPair(workspace, N, b, p);
            // b and p view workspace.transform, which the next pass of the loop reuses, so they
            // are consumed here.
            combination.add(h, b, p);
        } else {
            writeSignal(settings, layout, plan, workspace.windows, realSignal(workspace, N), 1);
            const SpectrumSource b = transformReal(workspace, N);
            combination.add(h, b, b);
        }
    }
}

}  // namespace

kovra_SpectrumSettings defaultSettings() {
    kovra_SpectrumSettings settings{};
    // checkSettings refuses any other size, so a caller filling the struct by hand must set this
    // too.
    settings.structSize = static_cast<int>(sizeof(kovra_SpectrumSettings));
    settings.apodization = KOVRA_BLACKMAN_HARRIS_3;
    settings.phaseCorrection = KOVRA_PHASE_MERTZ;
    settings.sweeps = KOVRA_SWEEPS_BOTH;
    settings.zeroFilling = 2;
    settings.zpd = -1;
    settings.laserWavenumber = 15798.0;
    // With the laser wavenumber above, the last point, k = N/2, lies at 1 / (2 dx) = 15798.
    settings.samplingInterval = 0.5;
    settings.phaseResolution = 0.0;
    // Both limits at 0 select every point from 0 to N/2.
    settings.firstWavenumber = 0.0;
    settings.lastWavenumber = 0.0;
    return settings;
}

Result compute(const kovra_SpectrumSettings* settings, const double* values, int count, const Output& output,
               int* points) {
    if (const Result checked = checkSettings(settings); checked != ok) return checked;
    Layout layout;
    if (const Result laidOut = layoutFor(*settings, count, layout); laidOut != ok) return laidOut;
    if (const Result checked = checkValues(*settings, layout, values, output, points); checked != ok) return checked;
    *points = layout.points();
    // The number of points is already stored, so a caller refused here can size its buffers from
    // it and call again.
    if (output.capacity < layout.points()) return tooSmall;
    // Borrowed only once nothing can be refused any more; its destructor gives it back even if an
    // allocation throws.
    BorrowedWorkspace workspace;
    computeChecked(*settings, layout, values, output, *workspace);
    return ok;
}

Result compute(const kovra_SpectrumSettings& settings, std::span<const double> values, Spectrum& spectrum,
               std::span<const double> storedPhase) {
    // Cleared before the first check, so every refusal leaves it empty. Neither span may view this
    // object's own vectors, whose memory is released here.
    spectrum = Spectrum{};
    if (const Result checked = checkSettings(&settings); checked != ok) return checked;
    // Compared as size_t, before the narrowing to int below could change the count.
    if (values.size() > static_cast<std::size_t>(mostValues)) return badValues;
    Layout layout;
    const int count = static_cast<int>(values.size());
    if (const Result laidOut = layoutFor(settings, count, layout); laidOut != ok) return laidOut;
    const bool stored = settings.phaseCorrection == KOVRA_PHASE_STORED;
    const auto points = static_cast<std::size_t>(layout.points());
    // computeChecked reads one phase per output point, so a length that differs is refused before
    // the copy.
    if (stored && storedPhase.size() != points) return badValues;
    // Built apart from spectrum, which stays empty if the inner call refuses or an allocation
    // throws.
    Spectrum result;
    result.wavenumbers.resize(points);
    result.values.resize(points);
    if (stored) {
        result.phase.assign(storedPhase.begin(), storedPhase.end());
    } else {
        result.phase.resize(points);
    }
    int written = 0;
    const Output output{result.wavenumbers.data(), result.values.data(), result.phase.data(), layout.points()};
    // The checks run again inside, and this is where non-finite values and a zpd beyond the half
    // are found. The capacity equals the layout's points, so tooSmall cannot result.
    if (const Result computed = compute(&settings, values.data(), count, output, &written); computed != ok) {
        return computed;
    }
    spectrum = std::move(result);
    return ok;
}

}  // namespace kovra::spectrum
