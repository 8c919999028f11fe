// The system's text for a Winsock number: FormatMessage knows them all.
#include <cstddef>

#include "platform/systemError.h"
#include "transport/wil.h"

namespace kovra {

int wilErrorText(int winsockNumber, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return 0;
    buffer[0] = '\0';
    if (winsockNumber <= 0) return 0;
    return static_cast<int>(platform::systemErrorText(winsockNumber, buffer, static_cast<std::size_t>(size)));
}

}  // namespace kovra
