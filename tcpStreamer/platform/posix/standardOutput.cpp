#include "platform/standardOutput.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kovra::platform {

void writeStandardOutput(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere to write: nothing else to do
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace kovra::platform
