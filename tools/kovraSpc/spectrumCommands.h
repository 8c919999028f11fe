#pragma once
// The commands that make spectrum files: spectrum (interferograms to
// single-beam spectra, through the spectrum layer) and ratio (a sample
// against a background: transmittance or absorbance). Each takes the whole
// command line (its name first) and returns kovraSpc's exit status, after one
// line on err for a refusal.
#include <cstdio>
#include <string>
#include <vector>

namespace kovraspc {

extern const char spectrumUsage[];
extern const char ratioUsage[];

int runSpectrumCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
int runRatioCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace kovraspc
