#include "output/dataFileWriter.h"

#include <cwchar>
#include <system_error>

#include "diagnostics/log.h"
#include "platform/systemError.h"
#include "platform/wideFile.h"

namespace kovra {
namespace {

// The length of path when it fits into path_ with its terminator, else
// pathCapacity. Reads at most pathCapacity characters.
std::size_t fittingLength(const wchar_t* path) {
    std::size_t length = 0;
    while (length < DataFileWriter::pathCapacity && path[length] != L'\0') {
        ++length;
    }
    return length;
}

}  // namespace

DataFileWriter::DataFileWriter(const wchar_t* path) {
    path_[0] = L'\0';
    if (path != nullptr) {
        const std::size_t length = fittingLength(path);
        if (length < pathCapacity) {
            std::wmemcpy(path_, path, length);
            path_[length] = L'\0';
        }
    }
}

int DataFileWriter::failureCode() {
    const int number = platform::lastSystemError();
    // A stream can fail without the system reporting anything (a short write
    // that set no error); a failure must still never read as success.
    return number != 0 ? number : static_cast<int>(std::errc::io_error);
}

int DataFileWriter::open(const wchar_t* path) {
    if (file_ != nullptr) {
        return 0;
    }
    if (path != nullptr && path[0] != L'\0') {
        const std::size_t length = fittingLength(path);
        if (length >= pathCapacity) {
            logMessageW(L"DataFileWriter::open path too long");
            return -1;
        }
        std::wmemcpy(path_, path, length);
        path_[length] = L'\0';
    }
    if (path_[0] == L'\0') {
        return -1;
    }
    platform::setLastSystemError(0);
    file_ = platform::openWideFile(path_, "wb");
    if (file_ == nullptr) {
        const int code = failureCode();
        logMessageW(L"DataFileWriter::open %s FAILED", path_);
        return code;
    }
    return 0;
}

void DataFileWriter::close(const char* /*text*/) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

}  // namespace kovra
