#include "spectrum/pairedTransform.h"

#include <complex>

namespace kovra::spectrum {

namespace {

using Complex = std::complex<double>;

// The two real signals a and b as the real and imaginary parts of one.
void pack(const double* a, const double* b, Complex* paired, int N) {
    for (int j = 0; j < N; ++j) paired[j] = Complex(a[j], b[j]);
}

// Their two half spectra from the one transform z, over first ... last.
void unpack(const Complex* z, int N, int first, int last, Complex* toA, Complex* toB) {
    for (int k = first; k <= last; ++k) {
        const Complex here = z[k];
        const Complex mirror = std::conj(z[(N - k) & (N - 1)]);
        const Complex sum = here + mirror;
        const Complex difference = here - mirror;
        toA[k] = 0.5 * sum;
        toB[k] = Complex(0.5 * difference.imag(), -0.5 * difference.real());
    }
}

void transformPair(int a, int b, int N, int first, int last, Workspace& workspace) {
    workspace.pairedSignal.resize(static_cast<std::size_t>(N));
    workspace.pairedSpectrum.resize(static_cast<std::size_t>(N));
    pack(workspace.signals[static_cast<std::size_t>(a)].data(), workspace.signals[static_cast<std::size_t>(b)].data(),
         workspace.pairedSignal.data(), N);
    workspace.fft.impl().fwd(workspace.pairedSpectrum.data(), workspace.pairedSignal.data(), N);
    unpack(workspace.pairedSpectrum.data(), N, first, last, workspace.spectra[static_cast<std::size_t>(a)].data(),
           workspace.spectra[static_cast<std::size_t>(b)].data());
}

}  // namespace

void transformSignals(std::span<const int> slots, int N, int first, int last, Workspace& workspace) {
    for (const int slot : slots)
        workspace.spectra[static_cast<std::size_t>(slot)].resize(static_cast<std::size_t>(N / 2 + 1));
    std::size_t next = 0;
    for (; next + 1 < slots.size(); next += 2) transformPair(slots[next], slots[next + 1], N, first, last, workspace);
    if (next < slots.size()) {
        const auto slot = static_cast<std::size_t>(slots[next]);
        // The implementation's real transform writes the N/2 + 1 points of
        // the half spectrum only.
        workspace.fft.impl().fwd(workspace.spectra[slot].data(), workspace.signals[slot].data(), N);
    }
}

}  // namespace kovra::spectrum
