/*
 * Answers the platform expectations with Windows error codes, FormatMessageA's system texts and
 * extended-length paths.
 */
#include "platformExpectations.h"

#include <windows.h>

namespace kovratest {

std::string expectedWinsockText(int winsockNumber, int /*errnoValue*/) {
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(winsockNumber), 0, text, sizeof text, nullptr);
    // Takes the returned length, which is 0 when the lookup fails and then gives an empty string.
    return std::string(text, length);
}

int noForcedTerminationError() { return ERROR_CALL_NOT_IMPLEMENTED; }

int missingDirectoryError() { return ERROR_PATH_NOT_FOUND; }

std::filesystem::path longPathCapable(const std::filesystem::path& directory) {
    // The prefix turns off the system's own path normalization, so the path has to be absolute and
    // use backslashes beforehand.
    return std::filesystem::path(L"\\\\?\\" + std::filesystem::absolute(directory).make_preferred().wstring());
}

}  // namespace kovratest
