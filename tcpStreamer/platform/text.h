#pragma once
// Wide text to UTF-8, done by the library itself: the C locale of a host that
// never called setlocale refuses every non-ASCII character. wchar_t is UTF-16
// on Windows and UTF-32 elsewhere; both are handled.
#include <cstddef>

namespace kovra::platform {

// Converts the zero-terminated wide text into UTF-8 in out (at most size - 1
// bytes and a terminator, never a partial sequence). Returns the bytes written.
// Invalid code points become U+FFFD.
std::size_t wideToUtf8(const wchar_t* text, char* out, std::size_t size);

}  // namespace kovra::platform
