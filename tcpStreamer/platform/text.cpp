#include "platform/text.h"

#include <cstdint>

namespace kovra::platform {
namespace {

constexpr std::uint32_t replacement = 0xFFFD;

bool isHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Reads one code point at text, moving past it. A pair of UTF-16 surrogates is
// joined (also where wchar_t is 32-bit, so text that came from UTF-16 keeps its
// characters); a lone surrogate or a value beyond U+10FFFF is invalid.
std::uint32_t nextCodePoint(const wchar_t*& text) {
    std::uint32_t unit = static_cast<std::uint32_t>(*text++);
    if constexpr (sizeof(wchar_t) == 2) {
        unit &= 0xFFFF;
    }
    if (isHighSurrogate(unit)) {
        std::uint32_t next = static_cast<std::uint32_t>(*text);
        if constexpr (sizeof(wchar_t) == 2) {
            next &= 0xFFFF;
        }
        if (isLowSurrogate(next)) {
            ++text;
            return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        }
        return replacement;
    }
    if (isLowSurrogate(unit) || unit > 0x10FFFF) {
        return replacement;
    }
    return unit;
}

std::size_t encode(std::uint32_t cp, char* out) {
    auto byte = [](std::uint32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (cp < 0x80) {
        out[0] = byte(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = byte(0xC0 | (cp >> 6));
        out[1] = byte(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = byte(0xE0 | (cp >> 12));
        out[1] = byte(0x80 | ((cp >> 6) & 0x3F));
        out[2] = byte(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (cp >> 18));
    out[1] = byte(0x80 | ((cp >> 12) & 0x3F));
    out[2] = byte(0x80 | ((cp >> 6) & 0x3F));
    out[3] = byte(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

std::size_t wideToUtf8(const wchar_t* text, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    std::size_t written = 0;
    if (text != nullptr) {
        while (*text != L'\0') {
            char sequence[4];
            const std::size_t length = encode(nextCodePoint(text), sequence);
            if (size - 1 - written < length) {
                break;  // a character that does not fit whole is left out
            }
            for (std::size_t i = 0; i < length; ++i) {
                out[written++] = sequence[i];
            }
        }
    }
    out[written] = '\0';
    return written;
}

}  // namespace kovra::platform
