/*
 * Answers the platform expectations with errno values and strerror's text; a directory goes back
 * unchanged, as no extended-length form is needed.
 */
#include "platformExpectations.h"

#include <cerrno>
#include <cstring>

namespace kovratest {

std::string expectedWinsockText(int /*winsockNumber*/, int errnoValue) { return std::strerror(errnoValue); }

int noForcedTerminationError() { return ENOSYS; }

int missingDirectoryError() { return ENOENT; }

std::filesystem::path longPathCapable(const std::filesystem::path& directory) { return directory; }

}  // namespace kovratest
