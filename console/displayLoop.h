#pragma once
// The display loop of a running acquisition: shows the newest interferogram on
// one self-overwriting line (on a terminal; elsewhere one line each) and ends
// on ESC or on the error event. Returns the process exit status. fileName is
// the data file's name as the user gave it (null: no file).

#include "acquisitionEvents.h"

namespace kovraconsole {

int showAcquisition(const AcquisitionEvents& events, int points, bool overwriteInPlace, const char* fileName);

}  // namespace kovraconsole
