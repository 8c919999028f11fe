#include "platform/wideFile.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>

namespace kovra::platform {
namespace {

// Paths from this length on are opened in their extended-length form: the
// plain form stops at MAX_PATH (260), and a data file's name may be up to 520
// characters.
constexpr std::size_t extendedFromLength = MAX_PATH - 12;

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// "\\?\C:\..." or "\\?\UNC\server\share\..." for a long path (the full path,
// with its separators made backslashes, which the extended form needs); null
// for a path that is short or already in that form, or when there is no memory.
std::unique_ptr<wchar_t[]> extendedLengthPath(const wchar_t* path) {
    if (std::wcslen(path) < extendedFromLength || startsWith(path, L"\\\\?\\")) {
        return nullptr;
    }
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) {
        return nullptr;
    }
    const bool unc = startsWith(path, L"\\\\") || startsWith(path, L"//");
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const std::size_t prefixLength = std::wcslen(prefix);
    std::unique_ptr<wchar_t[]> extended(new (std::nothrow) wchar_t[prefixLength + needed + 1]);
    if (!extended) {
        return nullptr;
    }
    std::wmemcpy(extended.get(), prefix, prefixLength);
    wchar_t* full = extended.get() + prefixLength;
    const DWORD length = GetFullPathNameW(path, needed, full, nullptr);
    if (length == 0 || length >= needed) {
        return nullptr;
    }
    if (unc) {
        // "\\server\share" becomes "\\?\UNC\server\share": one of its two
        // leading backslashes goes.
        std::wmemmove(full, full + 1, length);
    }
    return extended;
}

}  // namespace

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
    const std::unique_ptr<wchar_t[]> extended = extendedLengthPath(path);
    SetLastError(0);
    std::FILE* file = _wfopen(extended ? extended.get() : path, wideMode);
    // The runtime keeps the system's error of a failed open in _doserrno; the
    // thread's last error may have been overwritten on the way out.
    if (file == nullptr && GetLastError() == 0) {
        const unsigned long systemError = static_cast<unsigned long>(_doserrno);
        SetLastError(systemError != 0 ? systemError : ERROR_OPEN_FAILED);
    }
    return file;
}

bool removeRegularWideFile(const wchar_t* path) {
    if (path == nullptr || path[0] == L'\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::unique_ptr<wchar_t[]> extended = extendedLengthPath(path);
    const wchar_t* name = extended ? extended.get() : path;
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    constexpr DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if ((attributes & notRegular) != 0) {
        SetLastError(0);
        return false;
    }
    return DeleteFileW(name) != 0;
}

}  // namespace kovra::platform
