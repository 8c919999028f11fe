#pragma once
// Reads SPC spectral files of the new format (version byte 0x4B, least
// significant byte first): the files MultifileWriter writes, and the other
// layouts of the published format as other programs write them:
//   - Y values only, X evenly spaced from ffirst to flast;
//   - one X array (fnpts floats behind the main header) for all subfiles;
//   - an X array per subfile (XYXY multifile), found through the subfile
//     directory when the file has one (its entries in any order, as long as
//     no two subfiles share bytes), else one subfile after the other;
// each with or without a log block, and with Y values as 32-bit floats or as
// 32- or 16-bit integers scaled by a power of two (the exponent byte).
//
// parseSpc checks every count and offset against the bytes it is given before
// it records them, so that the accessors below never read outside them; a file
// it cannot read gives one line that names what is wrong. Like other readers
// it takes a file whose values are whole but whose log block is cut short: the
// log that is there, and a warning. The result refers to the bytes: they must
// outlive it.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kovra::spc {

enum class XLayout {
    evenlySpaced,  // ffirst .. flast over fnpts points
    sharedArray,   // one array of fnpts floats for all subfiles
    perSubfile,    // each subfile has its own X array (XYXY)
};

enum class YEncoding {
    float32,  // exponent byte 0x80
    int32,    // value = integer * 2^(exponent - 32)
    int16,    // value = integer * 2^(exponent - 16)
};

// The main header fields by their names in the published format.
struct SpcMainHeader {
    std::uint8_t ftflgs = 0;
    std::uint8_t fversn = 0;
    std::uint8_t fexper = 0;
    std::int8_t fexp = 0;
    std::uint32_t fnpts = 0;
    double ffirst = 0.0;
    double flast = 0.0;
    std::uint32_t fnsub = 0;
    std::uint8_t fxtype = 0;
    std::uint8_t fytype = 0;
    std::uint8_t fztype = 0;
    std::uint8_t fpost = 0;
    std::uint32_t fdate = 0;
    std::string fres;     // up to 9 characters
    std::string fsource;  // up to 9 characters
    std::uint16_t fpeakpt = 0;
    std::string fcmnt;  // up to 130 characters
    std::uint32_t flogoff = 0;
};

// The file's own axis labels (fcatxt), when its flags say it has them (0x20):
// up to three texts separated by zero bytes, X first. Their bytes as stored,
// in whatever encoding the writer used.
struct SpcAxisLabels {
    std::string x;
    std::string y;
    std::string z;
};

struct SpcSubfile {
    // From the subfile header.
    std::uint8_t subflgs = 0;
    std::int8_t subexp = 0;
    std::uint16_t subindx = 0;
    float subtime = 0.0F;
    float subnext = 0.0F;
    std::uint32_t subnpts = 0;  // as stored
    // Where it is and how its values are stored.
    std::int64_t headerOffset = 0;
    std::int64_t xOffset = -1;  // its own X array (XYXY), else -1
    std::int64_t yOffset = 0;
    std::uint32_t points = 0;  // values this subfile holds
    YEncoding encoding = YEncoding::float32;
    int exponent = 0;  // of the integer encodings
};

struct SpcContents {
    SpcMainHeader header;
    XLayout xLayout = XLayout::evenlySpaced;
    std::int64_t sharedXOffset = -1;   // the one X array, else -1
    std::int64_t directoryOffset = 0;  // of an XYXY file's subfile directory, 0 without one
    std::vector<SpcSubfile> subfiles;
    // fnsub of a multifile was 0 (a writer that never wrote the count): the
    // complete subfiles were counted by walking the file.
    bool subfilesCounted = false;
    // Bytes behind the last subfile that form no complete subfile (only when
    // the subfiles were counted).
    std::int64_t trailingBytes = 0;
    std::optional<SpcAxisLabels> axisLabels;
    bool hasLog = false;
    std::string logText;  // its bytes as stored, up to its first zero
    // What the reader read past because the values are whole (a log block
    // whose stated size runs past the end of the file): one line each, for a
    // warning.
    std::vector<std::string> warnings;
    std::span<const unsigned char> bytes;

    // The subfile's Y value i (i < points), exact: every stored encoding is a
    // double without rounding.
    double y(const SpcSubfile& subfile, std::size_t i) const;
    // The subfile's X value i: from its own array, the shared array, or
    // ffirst + i * (flast - ffirst) / (fnpts - 1). Beyond fnpts (a subfile
    // longer than the header's count) the even spacing goes on.
    double x(const SpcSubfile& subfile, std::size_t i) const;

    // Calls f(double) for every Y value of the subfile in order, with the
    // decoding chosen once for the whole subfile.
    template <typename F>
    void forEachY(const SpcSubfile& subfile, F&& f) const;
};

struct SpcParse {
    std::optional<SpcContents> contents;
    std::string error;  // one line, set when contents is empty
};

SpcParse parseSpc(std::span<const unsigned char> bytes);

// The usual names of the axis type codes, or an empty string.
const char* xTypeName(std::uint8_t fxtype);
const char* yTypeName(std::uint8_t fytype);

// Little-endian loads from bytes the caller has checked.
inline std::uint16_t loadU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t loadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline float loadF32(const unsigned char* p) { return std::bit_cast<float>(loadU32(p)); }

template <typename F>
void SpcContents::forEachY(const SpcSubfile& subfile, F&& f) const {
    const unsigned char* p = bytes.data() + subfile.yOffset;
    const std::size_t count = subfile.points;
    switch (subfile.encoding) {
        case YEncoding::float32:
            for (std::size_t i = 0; i < count; ++i) f(static_cast<double>(loadF32(p + 4 * i)));
            break;
        case YEncoding::int32: {
            const double scale = std::ldexp(1.0, subfile.exponent - 32);
            for (std::size_t i = 0; i < count; ++i)
                f(static_cast<double>(static_cast<std::int32_t>(loadU32(p + 4 * i))) * scale);
            break;
        }
        case YEncoding::int16: {
            const double scale = std::ldexp(1.0, subfile.exponent - 16);
            for (std::size_t i = 0; i < count; ++i)
                f(static_cast<double>(static_cast<std::int16_t>(loadU16(p + 2 * i))) * scale);
            break;
        }
    }
}

}  // namespace kovra::spc
