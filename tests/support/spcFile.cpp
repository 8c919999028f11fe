/*
 * Loads an SPC file whole into memory and walks its subfiles from byte 512 on, checking bounds
 * before each copy. The result is marked readable only once every declared subfile was there in
 * full; a file cut short gives the subfiles read up to that point, with the mark still false.
 */
#include "spcFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kovratest {

namespace {

template <typename T>
bool readAt(const std::vector<unsigned char>& bytes, std::size_t offset, T& value) {
    if (offset + sizeof(T) > bytes.size()) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));  // the file is little-endian, like this host
    return true;
}

}  // namespace

SpcFile readSpcFile(const std::string& path) {
    SpcFile file;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 512 || bytes[1] != 0x4B) return file;
    readAt(bytes, 4, file.points);
    readAt(bytes, 24, file.declaredSubfiles);
    std::size_t offset = 512;
    for (std::uint32_t s = 0; s < file.declaredSubfiles; ++s) {
        SpcSubfile subfile;
        std::uint32_t count = 0;
        if (!readAt(bytes, offset + 2, subfile.index) || !readAt(bytes, offset + 4, subfile.time) ||
            !readAt(bytes, offset + 16, count))
            return file;
        offset += 32;
        // Widened before the multiplication so that a large count does not wrap at 32 bits. With a
        // count of 256 the subfile takes 32 + 1024 bytes, so the next header starts at 512 + 1056
        // = 1568.
        if (offset + std::size_t{count} * 4 > bytes.size()) return file;
        subfile.values.resize(count);
        std::memcpy(subfile.values.data(), bytes.data() + offset, std::size_t{count} * 4);
        offset += std::size_t{count} * 4;
        file.subfiles.push_back(std::move(subfile));
    }
    file.readable = true;
    return file;
}

}  // namespace kovratest
