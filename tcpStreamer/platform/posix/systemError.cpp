#include "platform/systemError.h"

#include <cerrno>
#include <cstring>

namespace kovra::platform {
namespace {

// The system's description of number, or null for a number it does not know.
// strerrordesc_np neither depends on the locale nor shares a static buffer, and
// tells an unknown number apart (strerror makes up "Unknown error n").
const char* describe(int number) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    return strerrordesc_np(number);
#else
    static thread_local char text[256];
    if (strerror_r(number, text, sizeof text) != 0 || std::strncmp(text, "Unknown error", 13) == 0) {
        return nullptr;
    }
    return text;
#endif
}

}  // namespace

int lastSystemError() { return errno; }

void setLastSystemError(int number) { errno = number; }

std::size_t systemErrorText(int number, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const int saved = errno;
    const char* text = describe(number);
    errno = saved;
    std::size_t length = 0;
    if (text != nullptr) {
        while (text[length] != '\0' && text[length] != '\r' && text[length] != '\n' && length + 1 < size) {
            buffer[length] = text[length];
            ++length;
        }
    }
    buffer[length] = '\0';
    return length;
}

}  // namespace kovra::platform
