#include "spectrum/pairedTransform.h"

namespace kovra::spectrum {

double* pairedSignal(Workspace& workspace, int N) {
    workspace.signal.resize(static_cast<std::size_t>(N));
    return reinterpret_cast<double*>(workspace.signal.data());
}

void transformPair(Workspace& workspace, int N, SpectrumSource& real, SpectrumSource& imaginary) {
    workspace.transform.resize(static_cast<std::size_t>(N));
    workspace.fft.impl().fwd(workspace.transform.data(), workspace.signal.data(), N);
    real = {workspace.transform.data(), N, 0};
    imaginary = {workspace.transform.data(), N, 1};
}

double* realSignal(Workspace& workspace, int N) {
    // N doubles in the array of N complex values.
    return pairedSignal(workspace, N);
}

SpectrumSource transformReal(Workspace& workspace, int N) {
    // The implementation's real transform writes the N/2 + 1 points of the
    // half spectrum only.
    workspace.transform.resize(static_cast<std::size_t>(N));
    workspace.fft.impl().fwd(workspace.transform.data(), reinterpret_cast<const double*>(workspace.signal.data()), N);
    return {workspace.transform.data(), N, -1};
}

}  // namespace kovra::spectrum
