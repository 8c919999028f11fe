#pragma once
// Numbers as the shortest text that reads back to the same value: a float as
// a float, a double as a double.
#include <charconv>
#include <concepts>
#include <string>

namespace kovraspc {

template <std::floating_point Number>
void appendShortest(std::string& out, Number value) {
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

template <std::floating_point Number>
std::string shortest(Number value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

}  // namespace kovraspc
