#include "platform/standardOutput.h"

#include <unistd.h>

#include "platform/posix/quietWrite.h"

namespace kovra::platform {

void writeStandardOutput(const char* text) {
    // Standard output is the host's: a pipe whose reader has gone must not
    // kill it, and a full one that nobody reads must not hold the worker.
    posix::writeQuietly(STDOUT_FILENO, text, true);
}

}  // namespace kovra::platform
