#pragma once
// What the tests expect where the platforms differ by design: the system's
// texts and numbers. Each platform answers in its own file (posix/, win32/).
#include <filesystem>
#include <string>

namespace kovratest {

// The system's text that the library reports for a Winsock number: strerror
// of the errno value behind it on POSIX, FormatMessageA's text of the Winsock
// number on Windows (which ends in a line break).
std::string expectedWinsockText(int winsockNumber, int errnoValue);

// The system error that a refused forced termination of a thread leaves:
// ENOSYS on POSIX, ERROR_CALL_NOT_IMPLEMENTED on Windows (neither terminates).
int noForcedTerminationError();

// A directory as the tests reach paths longer than the system's usual limit
// below it: as it is on POSIX, in the extended-length form ("\\?\C:\...")
// on Windows, where the plain form stops at 260 characters.
std::filesystem::path longPathCapable(const std::filesystem::path& directory);

// The system error of opening a file in a directory that does not exist:
// ENOENT on POSIX, ERROR_PATH_NOT_FOUND on Windows.
int missingDirectoryError();

}  // namespace kovratest
