#include "savedInterferograms.h"

#include <cstdint>
#include <cstdio>

namespace kovraconsole {

namespace {

// The main header's layout byte and its subfile count, a little-endian
// 32-bit integer at byte 24.
constexpr int headerBytes = 28;
constexpr unsigned char newFormat = 0x4B;
constexpr int layoutOffset = 1;
constexpr int subfileCountOffset = 24;

}  // namespace

void reportSavedInterferograms(const char* fileName) {
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return;
    unsigned char header[headerBytes];
    const std::size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (read != sizeof header || header[layoutOffset] != newFormat) return;
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = (count << 8) | header[subfileCountOffset + i];
    std::fprintf(stderr, "kovraConsole: %s holds %u interferogram%s\n", fileName, static_cast<unsigned int>(count),
                 count == 1 ? "" : "s");
}

}  // namespace kovraconsole
