#include "platform/wideFile.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace kovra::platform {

std::FILE* openWideFile(const wchar_t* path, const char* mode) {
    if (path == nullptr || mode == nullptr || path[0] == L'\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    wchar_t wideMode[8];
    std::size_t n = 0;
    for (const char* m = mode; *m != '\0' && n + 1 < sizeof wideMode / sizeof wideMode[0]; ++m) {
        wideMode[n++] = static_cast<wchar_t>(static_cast<unsigned char>(*m));
    }
    wideMode[n] = L'\0';
    SetLastError(0);
    std::FILE* file = _wfopen(path, wideMode);
    // The runtime keeps the system's error of a failed open in _doserrno; the
    // thread's last error may have been overwritten on the way out.
    if (file == nullptr && GetLastError() == 0) {
        const unsigned long systemError = static_cast<unsigned long>(_doserrno);
        SetLastError(systemError != 0 ? systemError : ERROR_OPEN_FAILED);
    }
    return file;
}

}  // namespace kovra::platform
