/*
 * Copies valid UTF-8 characters through whole and replaces other bytes with escapes. displayText
 * asks characterLength at each position and moves on by that length, or by a single byte after an
 * escape, so a damaged sequence costs only its own bytes: E2 41 becomes \xE2 followed by the
 * letter A.
 */
#include "displayText.h"

#include <cstdio>

namespace kovraspc {

namespace {

// The length of the UTF-8 character that starts at text[at], or 0 when the
// bytes there are none (a stray continuation byte, a truncated or overlong
// sequence, a surrogate, a code point above U+10FFFF).
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards only code points above U+10FFFF,
    // so they fall through to the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // C2 B5 gives (2 << 6) | 0x35 = 0xB5 and is accepted; E0 80 80 gives 0, below the minimum of
    // 0x800 for three bytes, and is refused.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    if (byte == '\r') {
        out += "\\r";
        return;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

}  // namespace

std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = characterLength(bytes, at);
        // Control characters are valid UTF-8 of length 1, so they need tests of their own.
        if (length == 0 || (byte < 0x20 && byte != '\t') || byte == 0x7F) {
            appendEscaped(out, byte);
            ++at;
            continue;
        }
        out.append(bytes.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace kovraspc
