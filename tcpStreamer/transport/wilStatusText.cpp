// The socket layer's own texts for its statuses.
#include <cstring>

#include "transport/wil.h"

namespace kovra {

namespace {

struct StatusText {
    int status;
    const char* text;
};

// Negated Winsock numbers such as -10061 have no row; wilErrorText gives their text, from the
// positive number.
constexpr StatusText statusTexts[] = {
    {0, "Cannot comply"},
    {-1, "Socket has been closed."},
    {-4, "WINSOCK is currently blocking."},
    {-5, "Bad status flag passed to wilStatus."},
    {-6, "Bad dotted decimal address."},
    {-8, "Socket timed out."},
    {-9, "No available sockaddr structures."},
    {-10, "No such protocol."},
    {-11, "No such service."},
    {-12, "No host name."},
};

const char* findStatusText(int status) {
    for (const StatusText& row : statusTexts)
        if (row.status == status) return row.text;
    return nullptr;
}

}  // namespace

int wilStatusText(int status, char* buffer, int max) {
    if (buffer == nullptr) return 0;
    // Clearing first leaves an empty text for an unknown status; even max 0 needs this one byte.
    buffer[0] = '\0';
    const char* text = findStatusText(status);
    if (text == nullptr) return 0;
    // A negative max cast directly would become a huge size and lift the limit.
    const std::size_t room = max > 0 ? static_cast<std::size_t>(max) : 0;
    // A longer text is cut and still returns 1: with max 6, status -8 gives "Socket" and the
    // terminator goes in the seventh byte.
    const std::size_t length = strnlen(text, room);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 1;
}

}  // namespace kovra
