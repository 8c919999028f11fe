#pragma once
// An abstract output file: a path and an open buffered stream that it can open
// and close. Derived writers lay out the file's contents.
//
// Results: 0 for success, -1 for the writer's own refusals, otherwise the
// system's error code of the failed call (errno on POSIX); never 0 on failure.
//
// There is deliberately no destructor that closes the file: the file is closed
// only by close(). The destructor is protected and not virtual, so a writer is
// never deleted through this base.
#include <cstddef>
#include <cstdio>

namespace kovra {

class DataFileWriter {
public:
    // 520 characters and the terminator: a name that the acquisition entry
    // point cut to 520 characters still fits whole.
    static constexpr std::size_t pathCapacity = 521;

    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    // The virtual operations, in this order.
    virtual int write(const float* values, int count, double time, double firstX, double lastX) = 0;
    // Opens path (or the stored path when path is null or empty) for binary
    // writing, truncating it. 0 when opened or already open; -1 without a path
    // or for a path longer than 520 characters; else the system's error.
    virtual int open(const wchar_t* path);
    // Closes the stream, if any. text is for derived writers.
    virtual void close(const char* text);

    bool isOpen() const { return file_ != nullptr; }
    const wchar_t* path() const { return path_; }

protected:
    // Stores path when it is given and fits; otherwise path_ stays empty.
    explicit DataFileWriter(const wchar_t* path);
    ~DataFileWriter() = default;

    // A failure's result: the system's error of the call that just failed, or
    // a non-zero stand-in where that call left none.
    static int failureCode();

    wchar_t path_[pathCapacity];
    std::FILE* file_ = nullptr;
};

}  // namespace kovra
