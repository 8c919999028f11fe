#include "output/multifileWriter.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "diagnostics/log.h"
#include "output/spcLayout.h"
#include "platform/systemError.h"

namespace kovra {
namespace {

// The values go to the file in one call per subfile, straight from the
// caller's floats, which are the file's little-endian IEEE singles only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "subfile values are written as the host stores its floats");

// Shared by every writer of the process that was given no staging of its
// own, so that a write allocates nothing.
alignas(64) float stagingValues[maxStagedPoints];

// With IEEE floats every double lies between two adjacent floats (infinities
// included), so the conversion is defined; it rounds to nearest.
float toSingle(double value) { return static_cast<float>(value); }

bool seekTo(std::FILE* file, std::int64_t offset) { return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0; }

bool writeBytes(std::FILE* file, const unsigned char* bytes, std::size_t size) {
    return std::fwrite(bytes, size, 1, file) == 1;
}

std::atomic<std::int64_t> largestFileBytes{spc::largestFileSize};

bool subfileFits(std::int64_t offset, std::int64_t count) {
    return spc::subfileFits(offset, count) && spc::subfileEnd(offset, count) <= largestFileBytes.load();
}

}  // namespace

void MultifileWriter::limitFileSizeForTests(std::int64_t bytes) {
    largestFileBytes.store(bytes < spc::largestFileSize ? bytes : spc::largestFileSize);
}

int MultifileWriter::refuse(const char* reason) {
    refusal_ = reason;
    return -1;
}

MultifileWriter::MultifileWriter(const wchar_t* path, int xType, int yType)
    : DataFileWriter(path), yType_(yType), xType_(xType), staging_(stagingValues) {}

int MultifileWriter::open(const wchar_t* path) {
    if (file_ != nullptr) {
        close(nullptr);
    }
    const int result = DataFileWriter::open(path);
    if (result != 0) {
        return result;
    }
    headerWritten_ = 0;
    subfileCount_ = 0;
    logMessageW(L"MultifileWriter::open %s OK", path_);
    return 0;
}

int MultifileWriter::write(const float* values, int count, double time, double firstX, double lastX) {
    refusal_ = nullptr;
    if (file_ == nullptr) {
        return refuse("the data file is not open");
    }
    if (count < 0 || (values == nullptr && count != 0)) {
        return refuse("no values");
    }
    if (headerWritten_ != 0 && static_cast<std::uint32_t>(count) != pointCount_) {
        // Readers take every subfile to have the main header's count: one of
        // another size would shift every later subfile under them.
        logMessage("MultifileWriter::write point count %d, file has %d", count, static_cast<int>(pointCount_));
        return refuse("its point count differs from the file's");
    }
    const std::int64_t start = headerWritten_ != 0 ? nextOffset_ : static_cast<std::int64_t>(spc::mainHeaderSize);
    if (!subfileFits(start, count)) {
        // Its offsets would no longer fit the file's signed 32-bit fields; the
        // file stays as it is, valid up to its last subfile.
        logMessageW(L"MultifileWriter::write file full");
        return refuse("the data file has reached its largest size, 2147483647 bytes");
    }
    return writeSubfile(values, count, time, firstX, lastX);
}

int MultifileWriter::writeSubfile(const float* values, int count, double time, double firstX, double lastX) {
    // Nothing below changes the writer until the subfile has reached the file:
    // a failure anywhere leaves the next write to start where this one did.
    std::int64_t offset = nextOffset_;
    double firstTime = firstTime_;
    std::clearerr(file_);
    platform::setLastSystemError(0);

    if (headerWritten_ == 0) {
        spc::MainHeader header;
        header.pointCount = static_cast<std::uint32_t>(count);
        header.firstX = firstX;
        header.lastX = lastX;
        header.xType = static_cast<std::uint8_t>(xType_ & 0xFF);
        header.yType = static_cast<std::uint8_t>(yType_ & 0xFF);
        const spc::MainHeaderBytes bytes = spc::encodeMainHeader(header);
        if (!seekTo(file_, 0) || !writeBytes(file_, bytes.data(), bytes.size())) {
            return failureCode();
        }
        offset = static_cast<std::int64_t>(spc::mainHeaderSize);
        firstTime = time;
    }

    spc::SubfileHeader subfile;
    subfile.index = static_cast<std::uint16_t>(subfileCount_ & 0xFFFF);
    subfile.time = toSingle((time - firstTime) / 1000.0);
    subfile.pointCount = static_cast<std::uint32_t>(count);
    const spc::SubfileHeaderBytes subfileBytes = spc::encodeSubfileHeader(subfile);
    if (!seekTo(file_, offset) || !writeBytes(file_, subfileBytes.data(), subfileBytes.size())) {
        return failureCode();
    }
    const auto items = static_cast<std::size_t>(count);
    if (std::fwrite(values, sizeof(float), items, file_) != items) {
        return failureCode();
    }
    // Until the flush has succeeded the bytes may exist only in the stream's
    // buffer; a full disk shows up here.
    if (std::fflush(file_) != 0) {
        return failureCode();
    }

    headerWritten_ = 1;
    pointCount_ = static_cast<std::uint32_t>(count);
    firstTime_ = firstTime;
    nextOffset_ = static_cast<std::int32_t>(spc::subfileEnd(offset, count));
    ++subfileCount_;
    // The subfile is in the file: the count in the main header follows, so a
    // file that is never closed still declares every subfile it holds. A patch
    // that fails costs no subfile (close writes the count again); the next
    // write seeks to its own place first.
    writeSubfileCount();
    return 0;
}

void MultifileWriter::writeSubfileCount() {
    unsigned char field[4];
    spc::putU32(field, static_cast<std::uint32_t>(subfileCount_));
    if (seekTo(file_, static_cast<std::int64_t>(spc::fnsubOffset)) && writeBytes(file_, field, sizeof field)) {
        std::fflush(file_);
    }
}

int MultifileWriter::write(const double* values, int count, double time, double firstX, double lastX) {
    if (count > maxStagedPoints || count < 0) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        staging_[i] = toSingle(values[i]);
    }
    return write(static_cast<const float*>(staging_), count, time, firstX, lastX);
}

int MultifileWriter::write(const std::int32_t* values, int count, double time, double firstX, double lastX) {
    if (count > maxStagedPoints || count < 0) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        staging_[i] = static_cast<float>(values[i]);
    }
    return write(static_cast<const float*>(staging_), count, time, firstX, lastX);
}

void MultifileWriter::close(const char* text) {
    logMessageW(L"MultifileWriter::close");
    if (file_ == nullptr) {
        return;
    }
    // The results of the patches are not checked: there is no one to report
    // them to, and the subfiles are on disk already.
    writeSubfileCount();
    unsigned char field[4];

    if (text != nullptr && std::fseek(file_, 0, SEEK_END) == 0) {
        const long blockOffset = std::ftell(file_);
        const std::size_t length = std::strlen(text);
        // flogoff and logsizd are 32-bit: a block that would not fit them is
        // left out rather than written with wrapped sizes.
        const bool fits =
            blockOffset >= 0 && length <= static_cast<std::size_t>(spc::largestFileSize) &&
            static_cast<std::int64_t>(blockOffset) + static_cast<std::int64_t>(spc::logBlockHeaderSize + length + 1) <=
                largestFileBytes.load();
        if (fits) {
            const spc::LogBlockHeaderBytes block = spc::encodeLogBlockHeader(static_cast<std::uint32_t>(length));
            writeBytes(file_, block.data(), block.size());
            std::fwrite(text, 1, length + 1, file_);  // the text and its terminating zero
            spc::putU32(field, static_cast<std::uint32_t>(blockOffset));
            seekTo(file_, static_cast<std::int64_t>(spc::flogoffOffset));
            writeBytes(file_, field, sizeof field);
        }
    }
    DataFileWriter::close(text);
}

}  // namespace kovra
