#pragma once
// Small SPC files in the published format's layouts, composed byte by byte
// here (not with the library's own encoders), so that the reader and the
// kovraSpc tool are checked against the format rather than against
// themselves.
#include <cstdint>
#include <string>
#include <vector>

namespace kovratest {

using SpcBytes = std::vector<std::uint8_t>;

enum class SpcY { float32, int32, int16 };
enum class SpcX { evenlySpaced, sharedArray, perSubfileWithDirectory, perSubfileWithoutDirectory };

struct SpcFixtureSubfile {
    std::vector<double> y;  // exactly representable in the chosen encoding
    std::vector<float> x;   // for an X array per subfile
    float time = 0.0F;
};

struct SpcFixture {
    SpcX x = SpcX::evenlySpaced;
    SpcY y = SpcY::float32;
    bool multifile = true;
    int exponent = 0;  // of the integer encodings
    double firstX = 0.0;
    double lastX = 0.0;
    std::vector<float> sharedX;  // for one X array
    std::vector<SpcFixtureSubfile> subfiles;
    std::string log;         // appended as a log block when not empty
    std::uint8_t xType = 0;  // fxtype
    std::uint8_t yType = 1;  // fytype: interferogram
    std::uint8_t zType = 0;  // fztype
    // fcatxt, the axis labels "X\0Y\0Z" (at most 30 bytes): given, the file's
    // flags say that it has them.
    std::string axisLabels;
};

// The file's bytes. Every subfile of a layout without X arrays per subfile
// has as many points as the first one.
SpcBytes composeSpc(const SpcFixture& fixture);

// Where the log block of the composed file starts, 0 without one.
std::uint32_t spcLogOffset(const SpcBytes& bytes);

// Little-endian stores into composed bytes, for cases that damage a file.
void putSpcU32(SpcBytes& bytes, std::size_t offset, std::uint32_t value);

// A multifile of interferogram-like subfiles (a burst at zpd on a slow wave),
// as the library writes them: X the point index, float Y.
SpcFixture interferogramFixture(int subfiles, int points, int zpd);

bool writeSpcFile(const std::string& path, const SpcBytes& bytes);

}  // namespace kovratest
