#pragma once
// Opening and removing a file by a wide file name (_wfopen and _wremove on
// Windows).
#include <cstdio>

namespace kovra::platform {

// Opens path with a C fopen mode ("at", "wb", ...); null when it cannot be
// opened. On POSIX the name is passed to the system as UTF-8 and a "t" (text
// mode, the Windows spelling) is accepted and has no effect.
std::FILE* openWideFile(const wchar_t* path, const char* mode);

// Removes the file that path names when it is a regular file (not a device,
// a pipe, a directory or a link, which stay); false when it did not (the
// system's error is then the last one, 0 for a file that is not regular).
bool removeRegularWideFile(const wchar_t* path);

}  // namespace kovra::platform
