#include "diagnostics/wideFormat.h"

#include <cwchar>

namespace kovra::wideformat {
namespace {

bool isSpecPrefix(wchar_t c) {
    // flags, width, precision, "*" and the "n$" of a positional argument
    return std::wcschr(L"0123456789$-+ #'.*", c) != nullptr && c != L'\0';
}

bool isLengthModifier(wchar_t c) { return std::wcschr(L"hlLqjztw", c) != nullptr && c != L'\0'; }

// Writes the translated length modifier and conversion of one conversion.
std::size_t translateTail(const wchar_t* length, std::size_t lengthChars, wchar_t conversion, wchar_t* tail) {
    const bool upper = conversion == L'S' || conversion == L'C';
    const bool text = upper || conversion == L's' || conversion == L'c';
    const bool windowsModifier =
        lengthChars == 0 || (lengthChars == 1 && (length[0] == L'h' || length[0] == L'l' || length[0] == L'w'));
    std::size_t n = 0;
    if (text && windowsModifier) {
        // Windows, in a wide format: %s wide, %S narrow, "h" narrow, "l"/"w" wide.
        const bool wide = lengthChars == 0 ? !upper : length[0] != L'h';
        if (wide) {
            tail[n++] = L'l';
        }
        tail[n++] = upper ? static_cast<wchar_t>(conversion - L'A' + L'a') : conversion;
        return n;
    }
    for (std::size_t i = 0; i < lengthChars; ++i) {
        tail[n++] = length[i];
    }
    tail[n++] = conversion;
    return n;
}

}  // namespace

std::size_t toStandard(const wchar_t* format, wchar_t* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    std::size_t written = 0;
    const std::size_t room = size - 1;
    const wchar_t* p = format == nullptr ? L"" : format;
    while (*p != L'\0') {
        if (*p != L'%') {
            if (written == room) {
                break;
            }
            out[written++] = *p++;
            continue;
        }
        if (p[1] == L'%') {
            if (room - written < 2) {
                break;
            }
            out[written++] = L'%';
            out[written++] = L'%';
            p += 2;
            continue;
        }
        // One conversion: "%", prefix, length modifier, conversion character.
        const wchar_t* prefix = p + 1;
        const wchar_t* q = prefix;
        while (isSpecPrefix(*q)) {
            ++q;
        }
        const wchar_t* length = q;
        while (isLengthModifier(*q)) {
            ++q;
        }
        if (*q == L'\0') {
            break;  // an unfinished conversion at the end is dropped, never passed on
        }
        const std::size_t prefixChars = static_cast<std::size_t>(length - prefix);
        const std::size_t lengthChars = static_cast<std::size_t>(q - length);
        wchar_t tail[8];
        if (lengthChars + 1 > sizeof tail / sizeof tail[0]) {
            break;  // no conversion has that many modifiers; refuse rather than guess
        }
        const std::size_t tailChars = translateTail(length, lengthChars, *q, tail);
        const std::size_t needed = 1 + prefixChars + tailChars;
        if (room - written < needed) {
            break;
        }
        out[written++] = L'%';
        for (std::size_t i = 0; i < prefixChars; ++i) {
            out[written++] = prefix[i];
        }
        for (std::size_t i = 0; i < tailChars; ++i) {
            out[written++] = tail[i];
        }
        p = q + 1;
    }
    out[written] = L'\0';
    return written;
}

}  // namespace kovra::wideformat
