#pragma once
// Reads back the subfiles of an SPC multifile the way a common reader does:
// the subfile count from the main header, then each 32-byte subfile header and
// its float values.
#include <cstdint>
#include <string>
#include <vector>

namespace kovratest {

struct SpcSubfile {
    std::uint16_t index = 0;
    float time = 0;
    std::vector<float> values;
};

struct SpcFile {
    bool readable = false;
    std::uint32_t declaredSubfiles = 0;  // fnsub
    std::uint32_t points = 0;            // fnpts
    std::vector<SpcSubfile> subfiles;
};

SpcFile readSpcFile(const std::string& path);

}  // namespace kovratest
