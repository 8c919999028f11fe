#pragma once
// Numbers as the shortest text that reads back to the same value.
#include <charconv>
#include <string>

namespace kovraspc {

inline void appendShortest(std::string& out, double value) {
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

inline void appendShortest(std::string& out, float value) {
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

inline std::string shortest(double value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

inline std::string shortest(float value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

}  // namespace kovraspc
