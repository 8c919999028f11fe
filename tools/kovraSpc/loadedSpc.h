#pragma once
// An SPC file read into memory in one piece and parsed in place: the
// contents refer to the bytes held here.
#include <cstddef>
#include <memory>
#include <string>

#include "output/spcReader.h"

namespace kovraspc {

struct LoadedSpc {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    kovra::spc::SpcContents contents;
};

// false with one line in error when the file cannot be read or is no SPC
// file this reader knows.
bool loadSpc(const std::string& path, LoadedSpc& loaded, std::string& error);

}  // namespace kovraspc
