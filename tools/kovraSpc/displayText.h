#pragma once
// Text from a file (its log, its axis labels) as one line of valid UTF-8:
// what a terminal, a CSV reader or an SVG viewer shows as it is. A byte that
// is no part of a UTF-8 character, and a control character, are written as
// \xNN (a carriage return as \r); tabs and everything else stay.
#include <string>
#include <string_view>

namespace kovraspc {

std::string displayText(std::string_view bytes);

}  // namespace kovraspc
