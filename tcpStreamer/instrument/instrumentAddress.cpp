#include "instrument/instrumentAddress.h"

#include <cstring>

#include "transport/wil.h"

namespace kovra {

namespace {

bool parsePort(const char* digits, int& port) {
    if (*digits == '\0') return false;
    long value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

bool parseInstrumentAddress(const char* text, InstrumentAddress& out) {
    if (text == nullptr) return false;
    const std::size_t length = strnlen(text, ipAddressCapacity);
    if (length >= ipAddressCapacity) return false;

    const char* colon = std::strchr(text, ':');
    const std::size_t hostLength = colon != nullptr ? static_cast<std::size_t>(colon - text) : length;
    int port = defaultInstrumentPort;
    if (colon != nullptr && !parsePort(colon + 1, port)) return false;

    char host[ipAddressCapacity];
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    // The address stays for the process: one that can never be connected to
    // (a name, a number above 255, a blank) must not become it.
    if (!wilIsDottedAddress(host)) return false;
    std::memcpy(out.host, host, hostLength + 1);
    out.port = port;
    return true;
}

}  // namespace kovra
