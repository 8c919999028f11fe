#pragma once
// Sizes shared by the narrow and the wide log call.
#include <cstddef>

namespace kovra::logline {

// Each call formats into a stack buffer of this many characters ...
inline constexpr std::size_t bufferChars = 1024;
// ... of which at most this many are text, leaving room for "\n" and the terminator.
inline constexpr std::size_t maxTextChars = 1022;
// A wide line of bufferChars - 1 characters needs at most 4 bytes each in UTF-8.
inline constexpr std::size_t utf8LineBytes = 4 * (bufferChars - 1) + 1;
// The file-line prefix is formatted into this many bytes.
inline constexpr std::size_t timestampBytes = 32;

}  // namespace kovra::logline
