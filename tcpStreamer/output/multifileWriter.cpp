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
    m_refusal = reason;
    return -1;
}

MultifileWriter::MultifileWriter(const wchar_t* path, int xType, int yType)
    : DataFileWriter(path), m_yType(yType), m_xType(xType), m_staging(stagingValues) {}

int MultifileWriter::open(const wchar_t* path) {
    if (m_file != nullptr) {
        close(nullptr);
    }
    const int result = DataFileWriter::open(path);
    if (result != 0) {
        return result;
    }
    m_headerWritten = 0;
    m_subfileCount = 0;
    logMessageW(L"MultifileWriter::open %s OK", m_path);
    return 0;
}

int MultifileWriter::write(const float* values, int count, double time, double firstX, double lastX) {
    m_refusal = nullptr;
    if (m_file == nullptr) {
        return refuse("the data file is not open");
    }
    if (count < 0 || (values == nullptr && count != 0)) {
        return refuse("no values");
    }
    if (m_headerWritten != 0 && static_cast<std::uint32_t>(count) != m_pointCount) {
        // Readers take every subfile to have the main header's count: one of
        // another size would shift every later subfile under them.
        logMessage("MultifileWriter::write point count %d, file has %d", count, static_cast<int>(m_pointCount));
        return refuse("its point count differs from the file's");
    }
    const std::int64_t start = m_headerWritten != 0 ? m_nextOffset : static_cast<std::int64_t>(spc::mainHeaderSize);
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
    std::int64_t offset = m_nextOffset;
    double firstTime = m_firstTime;
    std::clearerr(m_file);
    platform::setLastSystemError(0);

    if (m_headerWritten == 0) {
        spc::MainHeader header;
        header.pointCount = static_cast<std::uint32_t>(count);
        header.firstX = firstX;
        header.lastX = lastX;
        header.xType = static_cast<std::uint8_t>(m_xType & 0xFF);
        header.yType = static_cast<std::uint8_t>(m_yType & 0xFF);
        const spc::MainHeaderBytes bytes = spc::encodeMainHeader(header);
        if (!seekTo(m_file, 0) || !writeBytes(m_file, bytes.data(), bytes.size())) {
            return failureCode();
        }
        offset = static_cast<std::int64_t>(spc::mainHeaderSize);
        firstTime = time;
    }

    spc::SubfileHeader subfile;
    subfile.index = static_cast<std::uint16_t>(m_subfileCount & 0xFFFF);
    subfile.time = toSingle((time - firstTime) / 1000.0);
    subfile.pointCount = static_cast<std::uint32_t>(count);
    const spc::SubfileHeaderBytes subfileBytes = spc::encodeSubfileHeader(subfile);
    if (!seekTo(m_file, offset) || !writeBytes(m_file, subfileBytes.data(), subfileBytes.size())) {
        return failureCode();
    }
    const auto items = static_cast<std::size_t>(count);
    if (std::fwrite(values, sizeof(float), items, m_file) != items) {
        return failureCode();
    }
    // Until the flush has succeeded the bytes may exist only in the stream's
    // buffer; a full disk shows up here.
    if (std::fflush(m_file) != 0) {
        return failureCode();
    }

    m_headerWritten = 1;
    m_pointCount = static_cast<std::uint32_t>(count);
    m_firstTime = firstTime;
    m_nextOffset = static_cast<std::int32_t>(spc::subfileEnd(offset, count));
    ++m_subfileCount;
    // The subfile is in the file: the count in the main header follows, so a
    // file that is never closed still declares every subfile it holds. A patch
    // that fails costs no subfile (close writes the count again); the next
    // write seeks to its own place first.
    writeSubfileCount();
    return 0;
}

void MultifileWriter::writeSubfileCount() {
    unsigned char field[4];
    spc::putU32(field, static_cast<std::uint32_t>(m_subfileCount));
    if (seekTo(m_file, static_cast<std::int64_t>(spc::fnsubOffset)) && writeBytes(m_file, field, sizeof field)) {
        std::fflush(m_file);
    }
}

int MultifileWriter::write(const double* values, int count, double time, double firstX, double lastX) {
    if (count > maxStagedPoints || count < 0) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        m_staging[i] = toSingle(values[i]);
    }
    return write(static_cast<const float*>(m_staging), count, time, firstX, lastX);
}

int MultifileWriter::write(const std::int32_t* values, int count, double time, double firstX, double lastX) {
    if (count > maxStagedPoints || count < 0) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        m_staging[i] = static_cast<float>(values[i]);
    }
    return write(static_cast<const float*>(m_staging), count, time, firstX, lastX);
}

void MultifileWriter::close(const char* text) {
    logMessageW(L"MultifileWriter::close");
    if (m_file == nullptr) {
        return;
    }
    // The results of the patches are not checked: there is no one to report
    // them to, and the subfiles are on disk already.
    writeSubfileCount();
    unsigned char field[4];

    if (text != nullptr && std::fseek(m_file, 0, SEEK_END) == 0) {
        const long blockOffset = std::ftell(m_file);
        const std::size_t length = std::strlen(text);
        // flogoff and logsizd are 32-bit: a block that would not fit them is
        // left out rather than written with wrapped sizes.
        const bool fits =
            blockOffset >= 0 && length <= static_cast<std::size_t>(spc::largestFileSize) &&
            static_cast<std::int64_t>(blockOffset) + static_cast<std::int64_t>(spc::logBlockHeaderSize + length + 1) <=
                largestFileBytes.load();
        if (fits) {
            const spc::LogBlockHeaderBytes block = spc::encodeLogBlockHeader(static_cast<std::uint32_t>(length));
            writeBytes(m_file, block.data(), block.size());
            std::fwrite(text, 1, length + 1, m_file);  // the text and its terminating zero
            spc::putU32(field, static_cast<std::uint32_t>(blockOffset));
            seekTo(m_file, static_cast<std::int64_t>(spc::flogoffOffset));
            writeBytes(m_file, field, sizeof field);
        }
    }
    DataFileWriter::close(text);
}

}  // namespace kovra
