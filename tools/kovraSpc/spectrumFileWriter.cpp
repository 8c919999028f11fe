/*
 * Builds a spectrum file front to back under a temporary path: main header, then a subheader and
 * float values per spectrum, then the log block. Calls go open, then write once per spectrum, then
 * finish, and all of them share one stream and a running subfile count. The count and the log's
 * position are known only at the end, so finish goes back into the header to fill them in. After a
 * failure the temporary file is discarded, at once or by the destructor, and the writer can't be
 * used further.
 */
#include "spectrumFileWriter.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "axisNames.h"
#include "fileInPlace.h"
#include "output/spcLayout.h"

namespace kovraspc {

namespace {

namespace spc = kovra::spc;

bool writeAll(std::FILE* file, const unsigned char* bytes, std::size_t size) {
    // The buffer goes out as one item, so a result of 1 means all of it was taken. An empty buffer
    // would give 0 and look like a failure, hence the test before it.
    return size == 0 || std::fwrite(bytes, size, 1, file) == 1;
}

bool seekTo(std::FILE* file, std::int64_t offset) { return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0; }

}  // namespace

SpectrumFileWriter::SpectrumFileWriter(std::string path, const SpectrumAxes& axes)
    : path_(std::move(path)), temporaryPath_(temporaryPathFor(path_)), axes_(axes) {}

SpectrumFileWriter::~SpectrumFileWriter() {
    if (!finished_) discard();
}

// May run twice, from a failed call and again from the destructor; the null stream keeps the
// second run from closing it again.
void SpectrumFileWriter::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    discardTemporary(temporaryPath_);
}

bool SpectrumFileWriter::fail(std::string& error, const char* what) {
    // The message is built before discard, whose own calls could overwrite errno.
    error = std::string("cannot ") + what + " " + temporaryPath_ + ": " + std::strerror(errno);
    discard();
    return false;
}

bool SpectrumFileWriter::open(std::string& error) {
    file_ = std::fopen(temporaryPath_.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot create " + temporaryPath_ + ": " + std::strerror(errno);
        return false;
    }
    spc::MainHeader header;
    header.pointCount = axes_.points;
    header.firstX = axes_.firstWavenumber;
    header.lastX = axes_.lastWavenumber;
    header.xType = wavenumberType;
    header.yType = axes_.yType;
    header.zType = axes_.zType;
    const spc::MainHeaderBytes bytes = spc::encodeMainHeader(header);
    if (!writeAll(file_, bytes.data(), bytes.size())) return fail(error, "write");
    return true;
}

bool SpectrumFileWriter::write(std::span<const double> values, float time, std::string& error) {
    if (values.size() != axes_.points) {
        error = "a spectrum of " + std::to_string(values.size()) + " points in a file of " +
                std::to_string(axes_.points) + "-point spectra";
        discard();
        return false;
    }
    const std::int64_t offset = static_cast<std::int64_t>(spc::mainHeaderSize) +
                                static_cast<std::int64_t>(subfiles_) * (spc::subfileEnd(0, axes_.points));
    // Checked before any byte is written. With 65535 subfiles already there the next is refused,
    // so the highest index is 65534 and the 16-bit cast below loses nothing.
    if (!spc::subfileFits(offset, axes_.points) || subfiles_ == std::numeric_limits<std::uint16_t>::max()) {
        error = "the spectra do not fit in one SPC file (2147483647 bytes, 65535 subfiles)";
        discard();
        return false;
    }
    spc::SubfileHeader subfile;
    subfile.index = static_cast<std::uint16_t>(subfiles_);
    subfile.time = time;
    subfile.pointCount = axes_.points;
    const spc::SubfileHeaderBytes header = spc::encodeSubfileHeader(subfile);
    std::vector<unsigned char> bytes(4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) spc::putF32(&bytes[4 * i], static_cast<float>(values[i]));
    if (!writeAll(file_, header.data(), header.size()) || !writeAll(file_, bytes.data(), bytes.size()))
        return fail(error, "write");
    ++subfiles_;
    return true;
}

bool SpectrumFileWriter::finish(const std::string& text, std::string& error) {
    // Every line of a log ends with CR LF, the last one too, as readers of
    // the published layout expect.
    std::string log = text;
    // "a" becomes three bytes, "a\r\n" stays as it is, and an empty text stays empty.
    if (!log.empty() && (log.size() < 2 || log.compare(log.size() - 2, 2, "\r\n") != 0)) log += "\r\n";
    if (std::fseek(file_, 0, SEEK_END) != 0) return fail(error, "write");
    const long logOffset = std::ftell(file_);
    const auto length = static_cast<std::uint32_t>(log.size());
    if (logOffset < 0 || static_cast<std::int64_t>(logOffset) + static_cast<std::int64_t>(spc::logSizeOnDisk(length)) >
                             spc::largestFileSize) {
        error = "the spectra and their log do not fit in one SPC file (2147483647 bytes)";
        discard();
        return false;
    }
    const spc::LogBlockHeaderBytes block = spc::encodeLogBlockHeader(length);
    unsigned char count[4];
    unsigned char offset[4];
    spc::putU32(count, subfiles_);
    spc::putU32(offset, static_cast<std::uint32_t>(logOffset));
    // The order matters: the log goes at the end, where the stream stands, before the seeks back
    // into the header. The extra byte is the string's terminating zero.
    const bool written = writeAll(file_, block.data(), block.size()) &&
                         writeAll(file_, reinterpret_cast<const unsigned char*>(log.c_str()), log.size() + 1) &&
                         seekTo(file_, static_cast<std::int64_t>(spc::fnsubOffset)) && writeAll(file_, count, 4) &&
                         seekTo(file_, static_cast<std::int64_t>(spc::flogoffOffset)) && writeAll(file_, offset, 4) &&
                         std::fflush(file_) == 0;
    if (!written) return fail(error, "write");
    std::FILE* file = file_;
    // Cleared first because fclose ends the stream even when it fails, and fail would otherwise
    // close it again.
    file_ = nullptr;
    if (std::fclose(file) != 0) return fail(error, "write");
    finished_ = moveIntoPlace(temporaryPath_, path_, error);
    return finished_;
}

}  // namespace kovraspc
