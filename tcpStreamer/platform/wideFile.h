#pragma once
// Opening a buffered file stream by a wide file name (_wfopen on Windows).
#include <cstdio>

namespace kovra::platform {

// Opens path with a C fopen mode ("at", "wb", ...); null when it cannot be
// opened. On POSIX the name is passed to the system as UTF-8 and a "t" (text
// mode, the Windows spelling) is accepted and has no effect.
std::FILE* openWideFile(const wchar_t* path, const char* mode);

}  // namespace kovra::platform
