#pragma once
// The process's state put back to what it was at load, for the tests and
// benchmarks whose cases run one after another in one process.
namespace kovra::reference {

// With no acquisition running (kovra_stop first): deletes the default
// instrument's streamer as a reboot would without talking to the instrument
// and puts its result slots' indices back to 0, and gives the spectrometer_
// settings their initial values. What it leaves is either never reset by
// design (the worker thread), overwritten by the next use (the data file name,
// the burst window, the slots' contents, which a case that stores checks only
// as it stored them), or set back by the case through the exported functions
// (the log callback and file).
void resetProcessState();

}  // namespace kovra::reference
