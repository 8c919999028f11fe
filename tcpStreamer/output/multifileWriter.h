#pragma once
// Streams interferograms into one SPC multifile: a 512-byte main header,
// written with the first subfile, then one subfile (32-byte header and the
// values as floats) per write. close() patches the subfile count into the main
// header and can append a text log block.
//
// A subfile counts only once its bytes have reached the file: every write ends
// with a flush, and a failed flush fails the write. Then the main header's
// subfile count is brought up to date in place, so that a file whose writer
// never closes it (the host was killed, the machine lost power) reads up to its
// last whole subfile. A failed write leaves the file as it was after the last
// complete subfile (a later write starts again there); until the first subfile
// is complete, the next write lays out the file from offset 0 again.
//
// Every subfile has the point count of the first: the main header declares it
// for all of them, and a reader would take every later subfile at the wrong
// offset otherwise. A write of another count is refused.
//
// One thread at a time per writer. The double and int front ends convert into
// the staging array the writer was given (stageIn), or else into one
// process-wide array, which only one of them may use at a time in the process.
#include <cstdint>

#include "output/dataFileWriter.h"

namespace kovra {

// Points that the double and int front ends take at most.
constexpr int maxStagedPoints = 65536;

class MultifileWriter final : public DataFileWriter {
public:
    // xType and yType: the SPC axis type codes (their low bytes are written).
    MultifileWriter(const wchar_t* path, int xType, int yType);
    ~MultifileWriter() = default;

    // The virtual operations, in this order.
    // One subfile of count floats at time (the subfile's time is its distance
    // from the first subfile's, / 1000); firstX and lastX go into the main
    // header with the first subfile. 0; -1 without an open file, for a
    // negative count, a count other than the file's, or when the subfile would
    // take the file beyond 2^31 - 1 bytes (refusal() says which); else the
    // system's error of the failed write.
    int write(const float* values, int count, double time, double firstX, double lastX) override;
    // Finishes an open file first, then begins a new one.
    int open(const wchar_t* path) override;
    // Writes the subfile count and, given text, a log block, then closes.
    void close(const char* text) override;
    // Front ends: convert into the staging array, then the float write. -1 as
    // well for a count above 65536 (nothing is converted then).
    virtual int write(const double* values, int count, double time, double firstX, double lastX);
    virtual int write(const std::int32_t* values, int count, double time, double firstX, double lastX);

    // The front ends convert into staging (maxStagedPoints floats, owned by the
    // caller and alive as long as the writer) from now on.
    void stageIn(float* staging) { staging_ = staging; }

    // Complete subfiles in the current file.
    int subfileCount() const { return subfileCount_; }
    // Why the last write returned -1, as words for a log line; null after a
    // write that was not refused.
    const char* refusal() const { return refusal_; }

    // The largest file that writers make from now on, in bytes: 2^31 - 1, the
    // most that the file's signed 32-bit offsets reach. Tests lower it to reach
    // the limit without writing gigabytes.
    static void limitFileSizeForTests(std::int64_t bytes);

private:
    int refuse(const char* reason);
    // Patches the main header's subfile count to subfileCount_ and flushes.
    void writeSubfileCount();

    int writeSubfile(const float* values, int count, double time, double firstX, double lastX);

    int headerWritten_ = 0;
    std::int32_t nextOffset_ = 0;
    double firstTime_ = 0.0;
    int yType_;
    int xType_;
    int subfileCount_ = 0;
    std::uint32_t pointCount_ = 0;  // of the first subfile: the file's
    const char* refusal_ = nullptr;
    float* staging_;
};

}  // namespace kovra
