#pragma once
// The published SPC layout of a multifile with float Y values: the 512-byte
// main header, the 32-byte subfile header and the 64-byte log block header,
// each encoded byte by byte in little-endian order, so the bytes are the same
// on every host. Every byte these encoders do not name is zero.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kovra::spc {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "SPC files hold IEEE 754 single and double values");

constexpr std::size_t mainHeaderSize = 512;
constexpr std::size_t subfileHeaderSize = 32;
constexpr std::size_t logBlockHeaderSize = 64;

// Main header fields.
constexpr std::size_t ftflgsOffset = 0;
constexpr std::size_t fversnOffset = 1;
constexpr std::size_t fexperOffset = 2;
constexpr std::size_t fexpOffset = 3;
constexpr std::size_t fnptsOffset = 4;
constexpr std::size_t ffirstOffset = 8;
constexpr std::size_t flastOffset = 16;
constexpr std::size_t fnsubOffset = 24;
constexpr std::size_t fxtypeOffset = 28;
constexpr std::size_t fytypeOffset = 29;
constexpr std::size_t fztypeOffset = 30;
constexpr std::size_t flogoffOffset = 248;

// Multifile (TMULTI 0x04), arbitrary Z values (TRANDM 0x08), ordered Z values
// (TORDRD 0x10). Stored files and their readers rely on this value.
constexpr std::uint8_t multifileFlags = 0x1C;
constexpr std::uint8_t newFormatLsbFirst = 0x4B;
constexpr std::uint8_t floatYExponent = 0x80;

// Subfile header fields.
constexpr std::size_t subexpOffset = 1;
constexpr std::size_t subindxOffset = 2;
constexpr std::size_t subtimeOffset = 4;
constexpr std::size_t subnextOffset = 8;
constexpr std::size_t subnptsOffset = 16;

// Log block header fields.
constexpr std::size_t logsizdOffset = 0;
constexpr std::size_t logsizmOffset = 4;
constexpr std::size_t logtxtoOffset = 8;
constexpr std::size_t logBlockGranule = 4096;

// Every offset in the file (subfile starts, flogoff) is a signed 32-bit number,
// so a file may be at most this many bytes long.
constexpr std::int64_t largestFileSize = std::numeric_limits<std::int32_t>::max();

using MainHeaderBytes = std::array<unsigned char, mainHeaderSize>;
using SubfileHeaderBytes = std::array<unsigned char, subfileHeaderSize>;
using LogBlockHeaderBytes = std::array<unsigned char, logBlockHeaderSize>;

inline void putU16(unsigned char* out, std::uint16_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFFu);
    out[1] = static_cast<unsigned char>(value >> 8);
}

inline void putU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
    }
}

inline void putU64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
    }
}

inline void putF32(unsigned char* out, float value) { putU32(out, std::bit_cast<std::uint32_t>(value)); }
inline void putF64(unsigned char* out, double value) { putU64(out, std::bit_cast<std::uint64_t>(value)); }

struct MainHeader {
    std::uint32_t pointCount = 0;
    double firstX = 0.0;
    double lastX = 0.0;
    std::uint8_t xType = 0;
    std::uint8_t yType = 0;
    std::uint8_t zType = 0;  // the unit of the subfiles' times (fztype)
};

// fnsub and flogoff are written as 0; close patches them in place.
MainHeaderBytes encodeMainHeader(const MainHeader& header);

struct SubfileHeader {
    std::uint16_t index = 0;       // subindx
    float time = 0.0F;             // subtime and subnext
    std::uint32_t pointCount = 0;  // subnpts
};

SubfileHeaderBytes encodeSubfileHeader(const SubfileHeader& header);

// logsizd: the block header, the text and its terminating zero. logsizm: the
// next multiple of 4096 above logsizd, so a reader that allocates logsizm
// bytes always has room for the logsizd it then reads.
constexpr std::uint32_t logSizeOnDisk(std::uint32_t textLength) {
    return textLength + static_cast<std::uint32_t>(logBlockHeaderSize) + 1u;
}
constexpr std::uint32_t logSizeInMemory(std::uint32_t sizeOnDisk) {
    constexpr auto granule = static_cast<std::uint32_t>(logBlockGranule);
    return (sizeOnDisk / granule + 1u) * granule;
}

LogBlockHeaderBytes encodeLogBlockHeader(std::uint32_t textLength);

// Where a subfile of count points that starts at offset ends (one past its
// last byte), computed wide enough never to overflow.
constexpr std::int64_t subfileEnd(std::int64_t offset, std::int64_t count) {
    return offset + static_cast<std::int64_t>(subfileHeaderSize) + 4 * count;
}
constexpr bool subfileFits(std::int64_t offset, std::int64_t count) {
    return count >= 0 && subfileEnd(offset, count) <= largestFileSize;
}

}  // namespace kovra::spc
