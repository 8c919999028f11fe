#pragma once
// The pieces of a command line that several commands take: numbers, a
// wavenumber range, the values that follow an option.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kovraspc {

// A decimal number that is the whole text (no sign for a whole number).
bool wholeNumber(const std::string& text, std::size_t& value);
bool finiteNumber(const std::string& text, double& value);

// Walks a command line, its name first. Each taking call consumes an option's
// values; false means a problem, set to one line.
class ArgumentCursor {
public:
    explicit ArgumentCursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}
    bool done() const { return at_ >= arguments_.size(); }
    const std::string& next() { return arguments_[at_++]; }
    // The value after option, as text.
    bool text(const std::string& option, std::string& value, std::string& problem);
    bool number(const std::string& option, double& value, std::string& problem);
    bool whole(const std::string& option, int& value, std::string& problem);
    // --range FIRST LAST: two numbers, first below last.
    bool range(const std::string& option, double& first, double& last, std::string& problem);

private:
    const std::vector<std::string>& arguments_;
    std::size_t at_ = 1;
};

// An argument that names a file rather than an option ("-" is a file).
bool isFileArgument(const std::string& argument);

}  // namespace kovraspc
