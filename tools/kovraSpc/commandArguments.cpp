/*
 * Turns command-line words into values, accepting a word only when the conversion reaches its last
 * character. In the cursor, number and whole fetch their word through text and then convert it,
 * while range takes two words itself. A word once fetched stays consumed even when its conversion
 * fails, so the cursor cannot simply be asked again.
 */
#include "commandArguments.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kovraspc {

// "12x" stops at the x, short of end, and is refused; so are "-1", since the target is unsigned,
// and a number too large for size_t. After "12x" value already holds 12, so it means nothing on
// false.
bool wholeNumber(const std::string& text, std::size_t& value) {
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

// from_chars also reads "inf" and "nan", hence the isfinite test.
bool finiteNumber(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

bool isFileArgument(const std::string& argument) {
    return argument == "-" || (!argument.empty() && argument[0] != '-');
}

bool ArgumentCursor::text(const std::string& option, std::string& value, std::string& problem) {
    if (done()) {
        problem = option + " needs a value";
        return false;
    }
    value = next();
    return true;
}

bool ArgumentCursor::number(const std::string& option, double& value, std::string& problem) {
    std::string given;
    if (!text(option, given, problem)) return false;
    if (finiteNumber(given, value)) return true;
    problem = option + " " + given + ": not a number";
    return false;
}

bool ArgumentCursor::whole(const std::string& option, int& value, std::string& problem) {
    std::string given;
    if (!text(option, given, problem)) return false;
    std::size_t number = 0;
    // The bound keeps the cast to int exact: 2147483648 is refused here.
    if (wholeNumber(given, number) && number <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        value = static_cast<int>(number);
        return true;
    }
    problem = option + " " + given + ": not a whole number";
    return false;
}

bool ArgumentCursor::range(const std::string& option, double& first, double& last, std::string& problem) {
    // Both words must be there before either is taken; with one left the cursor does not move.
    if (at_ + 2 > arguments_.size()) {
        problem = option + " needs two wavenumbers, FIRST and LAST";
        return false;
    }
    const std::string& firstText = next();
    const std::string& lastText = next();
    if (!finiteNumber(firstText, first) || !finiteNumber(lastText, last)) {
        problem = option + " " + firstText + " " + lastText + ": not two numbers";
        return false;
    }
    if (!(first < last)) {
        problem = option + " " + firstText + " " + lastText + ": FIRST must lie below LAST";
        return false;
    }
    return true;
}

}  // namespace kovraspc
