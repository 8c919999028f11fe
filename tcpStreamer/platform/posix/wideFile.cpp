#include "platform/wideFile.h"

#include <cerrno>
#include <cwchar>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace kovra::platform {

namespace {

// path as the system takes it, UTF-8; null (with errno set) for an empty path
// or when there is no memory.
std::unique_ptr<char[]> systemName(const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0') {
        errno = ENOENT;
        return nullptr;
    }
    // At most 4 bytes of UTF-8 per wide character, so nothing is cut.
    const std::size_t bytes = 4 * std::wcslen(path) + 1;
    std::unique_ptr<char[]> name(new (std::nothrow) char[bytes]);
    if (!name) {
        errno = ENOMEM;
        return nullptr;
    }
    wideToUtf8(path, name.get(), bytes);
    return name;
}

}  // namespace

bool removeRegularWideFile(const wchar_t* path) {
    const std::unique_ptr<char[]> name = systemName(path);
    if (!name) return false;
    struct stat status {};
    if (::lstat(name.get(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = 0;
        return false;
    }
    return ::unlink(name.get()) == 0;
}

std::FILE* openWideFile(const wchar_t* path, const char* mode) {
    if (mode == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    const std::unique_ptr<char[]> name = systemName(path);
    if (!name) {
        return nullptr;
    }

    char posixMode[8];
    std::size_t n = 0;
    for (const char* m = mode; *m != '\0' && n + 1 < sizeof posixMode; ++m) {
        if (*m != 't') {
            posixMode[n++] = *m;
        }
    }
    posixMode[n] = '\0';
    return std::fopen(name.get(), posixMode);
}

}  // namespace kovra::platform
