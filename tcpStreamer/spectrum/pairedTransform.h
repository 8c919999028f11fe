#pragma once
// Real DFTs of a spectrum's signals, two at a time: the DFT Z of a + i b gives
// A(k) = (Z(k) + conj Z(N - k)) / 2 and B(k) = (Z(k) - conj Z(N - k)) / 2i, so
// two real signals cost one complex transform, which takes less than two real
// ones. The signals are written straight into the complex array (as its real
// and imaginary parts) and their spectra read straight out of its transform,
// so a half's signals and spectra take no arrays of their own.
#include <complex>

#include "spectrum/transformWorkspace.h"

namespace kovra::spectrum {

// Where a real signal's spectrum is: the real DFT itself (part -1), or the
// transform of a pair of which the signal is the real (0) or imaginary (1) part.
struct SpectrumSource {
    const std::complex<double>* z = nullptr;
    int N = 0;
    int part = -1;

    std::complex<double> at(int k) const {
        if (part < 0) return z[k];
        const std::complex<double> here = z[k];
        const std::complex<double> mirror = std::conj(z[(N - k) & (N - 1)]);
        if (part == 0) return 0.5 * (here + mirror);
        const std::complex<double> difference = here - mirror;
        return {0.5 * difference.imag(), -0.5 * difference.real()};
    }
};

// The N doubles of a pair's complex signal, the real parts at even indices
// and the imaginary parts at odd ones (write each signal with stride 2).
double* pairedSignal(Workspace& workspace, int N);
// Transforms it: the sources of the real (0) and imaginary (1) signal.
void transformPair(Workspace& workspace, int N, SpectrumSource& real, SpectrumSource& imaginary);

// N contiguous doubles for one real signal, and its transform.
double* realSignal(Workspace& workspace, int N);
SpectrumSource transformReal(Workspace& workspace, int N);

}  // namespace kovra::spectrum
