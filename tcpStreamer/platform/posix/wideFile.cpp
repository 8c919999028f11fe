/*
 * Opens a file by its wide path: the path becomes UTF-8, the mode loses its 't' flags, and fopen
 * does the rest.
 */
#include "platform/wideFile.h"

#include <cerrno>
#include <cwchar>
#include <memory>
#include <new>

#include "platform/text.h"

namespace kovra::platform {

std::FILE* openWideFile(const wchar_t* path, const char* mode) {
    if (path == nullptr || mode == nullptr || path[0] == L'\0') {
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

    // Room for seven characters and the terminator; a longer mode is cut. For example, "rt"
    // becomes "r", while "rb" passes unchanged.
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
