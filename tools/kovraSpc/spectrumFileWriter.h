#pragma once
// Writes spectra as an SPC multifile in the layout the library writes its
// interferograms in (output/spcLayout.h): float Y values, X evenly spaced from
// the first to the last wavenumber (fxtype wavenumber), one subfile per
// spectrum with its time, and a log block that says how they were made.
//
// The file is written under a temporary name and given its own by finish
// (fileInPlace.h): a run refused at its tenth subfile leaves nothing.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace kovraspc {

// fytype of the spectra written.
constexpr std::uint8_t singleBeamType = 0;
constexpr std::uint8_t absorbanceType = 2;
constexpr std::uint8_t transmittanceType = 128;  // in percent

struct SpectrumAxes {
    double firstWavenumber = 0.0;  // cm-1, of the first point
    double lastWavenumber = 0.0;   // of the last point
    std::uint32_t points = 0;      // of every subfile
    std::uint8_t yType = singleBeamType;
    std::uint8_t zType = 0;  // the unit of the subfiles' times, as the input had it
};

class SpectrumFileWriter {
public:
    SpectrumFileWriter(std::string path, const SpectrumAxes& axes);
    // Removes the temporary file of a writer that did not finish.
    ~SpectrumFileWriter();
    SpectrumFileWriter(const SpectrumFileWriter&) = delete;
    SpectrumFileWriter& operator=(const SpectrumFileWriter&) = delete;

    // Each false with one line in error. open creates the temporary file and
    // writes the main header; write adds one subfile of axes.points values
    // (another count is refused); finish writes the subfile count and the log
    // block (its lines each ended with CR LF), closes the file and gives it
    // its name.
    bool open(std::string& error);
    bool write(std::span<const double> values, float time, std::string& error);
    bool finish(const std::string& text, std::string& error);

private:
    bool fail(std::string& error, const char* what);
    void discard();

    std::string path_;
    std::string temporaryPath_;
    SpectrumAxes axes_;
    std::FILE* file_ = nullptr;
    std::uint32_t subfiles_ = 0;
    bool finished_ = false;
};

}  // namespace kovraspc
