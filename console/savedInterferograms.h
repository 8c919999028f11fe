#pragma once
// At the end of a run with a data file the tool says on standard error how
// many interferograms the file holds, as its header counts them: the library
// counts each subfile there as soon as it is on disk, and kovra_stop has
// closed the file before this is asked.

namespace kovraconsole {

// Nothing when the file cannot be read as an SPC file (it never opened: the
// unsaved-interferograms line says so).
void reportSavedInterferograms(const char* fileName);

}  // namespace kovraconsole
