#pragma once
// The library's wide formats are written with the Windows reading of the
// conversions: "%s" and "%c" take wide arguments, "%hs" and "%hc" narrow ones.
// The C standard (and so glibc) reads "%s" in a wide format as narrow, so the
// format is translated into the standard's spelling before it is used.
#include <cstddef>

namespace kovra::wideformat {

// Translates format into out (at most size - 1 characters and a terminator):
//   %s -> %ls   %c -> %lc   %hs -> %s   %hc -> %c   %S -> %s   %C -> %c   %ws -> %ls
// Flags, widths, precisions, "*", argument positions and every other
// conversion are kept. A format that does not fit is cut before the first
// piece (character or whole conversion) that would not fit, never inside a
// conversion. Returns the characters written.
std::size_t toStandard(const wchar_t* format, wchar_t* out, std::size_t size);

}  // namespace kovra::wideformat
