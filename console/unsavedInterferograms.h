#pragma once
// Interferograms that the library could not write to the data file (it did
// not open, the disk is full, the file reached its largest size) are still
// shown; the library stores code 18 at the first of them and the run goes on.
// The tool notes that code after each interferogram, since a later failure
// would overwrite it, and at its end says on standard error that the file
// lacks some, whatever ended the run.

namespace kovraconsole {

class UnsavedInterferograms {
public:
    // After each interferogram and at the end of the run.
    void look();
    // On standard error, once the run has ended: nothing when all were saved.
    void report() const;

private:
    bool seen_ = false;
};

}  // namespace kovraconsole
