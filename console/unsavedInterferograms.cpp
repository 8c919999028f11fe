/*
 * Turns the library's stored error code into a flag that nothing clears, so one object serves a
 * single run.
 */
#include "unsavedInterferograms.h"

#include <cstdio>

#include "kovraDataStreamer.h"

namespace kovraconsole {

void UnsavedInterferograms::look() {
    if (spectrometer_getLastErrorCode() == KOVRA_DATA_FILE_NOT_WRITTEN) seen_ = true;
}

void UnsavedInterferograms::report() const {
    if (seen_) std::fprintf(stderr, "kovraConsole: Could not write the data file: some interferograms are not in it\n");
}

}  // namespace kovraconsole
