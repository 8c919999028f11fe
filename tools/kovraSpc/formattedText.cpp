/*
 * Formats printf-style text onto a string, trying a stack buffer first and writing straight into
 * the string when the text is longer.
 */
#include "formattedText.h"

#include <cstdarg>
#include <cstdio>

namespace kovraspc {

namespace {

void appendArguments(std::string& out, const char* pattern, va_list arguments) {
    // The first vsnprintf uses up arguments, so a second pass needs its own copy.
    va_list again;
    va_copy(again, arguments);
    char text[512];
    const int length = std::vsnprintf(text, sizeof text, pattern, arguments);
    // A length of 511 still fits with its terminator; 512 takes the second pass. A negative length
    // appends nothing.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
        out.append(text, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        const std::size_t start = out.size();
        const std::size_t size = static_cast<std::size_t>(length);
        // Room for the terminator vsnprintf writes, cut off again below.
        out.resize(start + size + 1);
        std::vsnprintf(out.data() + start, size + 1, pattern, again);
        out.resize(start + size);
    }
    va_end(again);
}

}  // namespace

void appendFormatted(std::string& out, const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    appendArguments(out, pattern, arguments);
    va_end(arguments);
}

void appendFormattedLine(std::string& out, const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    appendArguments(out, pattern, arguments);
    va_end(arguments);
    out += '\n';
}

}  // namespace kovraspc
