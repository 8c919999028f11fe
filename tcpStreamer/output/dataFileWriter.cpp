#include "output/dataFileWriter.h"

#include <cwchar>
#include <system_error>

#include "diagnostics/log.h"
#include "platform/systemError.h"
#include "platform/wideFile.h"

namespace kovra {
namespace {

// The length of path when it fits into m_path with its terminator, else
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
    m_path[0] = L'\0';
    if (path != nullptr) {
        const std::size_t length = fittingLength(path);
        if (length < pathCapacity) {
            std::wmemcpy(m_path, path, length);
            m_path[length] = L'\0';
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
    if (m_file != nullptr) {
        return 0;
    }
    if (path != nullptr && path[0] != L'\0') {
        const std::size_t length = fittingLength(path);
        if (length >= pathCapacity) {
            logMessageW(L"DataFileWriter::open path too long");
            return -1;
        }
        std::wmemcpy(m_path, path, length);
        m_path[length] = L'\0';
    }
    if (m_path[0] == L'\0') {
        return -1;
    }
    platform::setLastSystemError(0);
    m_file = platform::openWideFile(m_path, "wb");
    if (m_file == nullptr) {
        const int code = failureCode();
        logMessageW(L"DataFileWriter::open %s FAILED", m_path);
        return code;
    }
    return 0;
}

void DataFileWriter::close(const char* /*text*/) {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

}  // namespace kovra
