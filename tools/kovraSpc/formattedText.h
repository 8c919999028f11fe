#pragma once
// printf-style text appended to a string, whatever its length: a report line
// or an SVG element that names a file or quotes a log line has no fixed bound.
#include <string>

namespace kovraspc {

void appendFormatted(std::string& out, const char* pattern, ...) __attribute__((format(printf, 2, 3)));

// The same, then a newline.
void appendFormattedLine(std::string& out, const char* pattern, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kovraspc
