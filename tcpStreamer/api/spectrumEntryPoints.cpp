// kovra_defaultSpectrumSettings and kovra_computeSpectrum: the spectrum layer
// behind the C interface. They need no streamer and store no error.
#include "api/guardedEntry.h"
#include "instrument/errorCodes.h"
#include "kovraSpectrum.h"
#include "spectrum/spectrum.h"

using namespace kovra;

// The header's codes are those of the error tables, whose texts
// kovra_getLastError gives.
static_assert(int{KOVRA_SPECTRUM_BAD_SETTINGS} == errorSpectrumBadSettings &&
              int{KOVRA_SPECTRUM_BAD_VALUES} == errorSpectrumBadValues &&
              int{KOVRA_SPECTRUM_TOO_SMALL} == errorSpectrumTooSmall);

extern "C" KOVRA_API void kovra_defaultSpectrumSettings(kovra_SpectrumSettings* settings) {
    if (settings != nullptr) *settings = spectrum::defaultSettings();
}

extern "C" KOVRA_API int kovra_computeSpectrum(const kovra_SpectrumSettings* settings, const double* values, int count,
                                               double* wavenumbers, double* spectrum, double* phase, int capacity,
                                               int* points) {
    // The one failure that is not a refusal, memory for the work arrays,
    // leaves the buffers as they are: a spectrum that could not be made.
    return guarded("kovra_computeSpectrum", int{errorSpectrumBadValues}, [&] {
        const spectrum::Output output{wavenumbers, spectrum, phase, capacity};
        return static_cast<int>(spectrum::compute(settings, values, count, output, points));
    });
}
