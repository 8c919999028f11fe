#pragma once
// The bytes of a file, mapped into memory where the system can (no copy: a
// 100 MB file costs only the pages that are looked at), else read in one
// piece.
#include <cstddef>
#include <memory>
#include <string>

namespace kovraspc {

class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // false with one line in error when the file cannot be opened or read.
    bool load(const std::string& path, std::string& error);
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    std::unique_ptr<unsigned char[]> copy_;
};

}  // namespace kovraspc
