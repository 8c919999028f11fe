#pragma once
// Real DFTs of the signals of one spectrum, two at a time: the DFT Z of
// a + i b gives A(k) = (Z(k) + conj Z(N - k)) / 2 and B(k) = (Z(k) - conj
// Z(N - k)) / 2i, so two real signals cost one complex transform, which takes
// less than two real ones; a signal left over has a real transform.
#include <span>

#include "spectrum/transformWorkspace.h"

namespace kovra::spectrum {

// The DFTs of workspace.signals[slot] for each slot into
// workspace.spectra[slot], points first ... last of N/2 + 1 (no scaling).
void transformSignals(std::span<const int> slots, int N, int first, int last, Workspace& workspace);

}  // namespace kovra::spectrum
