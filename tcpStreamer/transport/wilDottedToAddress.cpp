// Dotted IPv4 text to its number. Strict: four decimal numbers of 0 to 255
// joined by dots and nothing else. inet_addr's relatives also take fewer
// parts, hexadecimal and octal ("010" is 8), so a mistyped address could reach
// some other host; here every such text gives 0, which no connect accepts.
#include "transport/wil.h"

namespace kovra {

namespace {

constexpr int addressParts = 4;

// Reads one part at text; on success advances text past it.
bool readPart(const char*& text, std::uint32_t& part) {
    const char* p = text;
    if (*p < '0' || *p > '9') return false;
    // A leading zero would be octal to other parsers; only "0" itself may start with one.
    if (*p == '0' && p[1] >= '0' && p[1] <= '9') return false;
    std::uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
        if (value > 255) return false;
        ++p;
    }
    part = value;
    text = p;
    return true;
}

// The address of a dotted text; false for any other text.
bool parseDotted(const char* dotted, std::uint32_t& address) {
    if (dotted == nullptr) return false;
    const char* p = dotted;
    std::uint32_t value = 0;
    for (int index = 0; index < addressParts; ++index) {
        if (index > 0) {
            if (*p != '.') return false;
            ++p;
        }
        std::uint32_t part = 0;
        if (!readPart(p, part)) return false;
        value = (value << 8) | part;
    }
    if (*p != '\0') return false;
    address = value;
    return true;
}

}  // namespace

std::uint32_t wilDottedToAddress(const char* dotted) {
    std::uint32_t address = 0;
    return parseDotted(dotted, address) ? address : 0;
}

bool wilIsDottedAddress(const char* dotted) {
    std::uint32_t address = 0;
    return parseDotted(dotted, address);
}

}  // namespace kovra
