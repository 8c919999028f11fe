#pragma once
// The outputs of kovraSpc are written under a temporary name beside the one
// asked for and given that name only when they are whole: a failure half-way
// (a full disk, an input refused late) leaves no half-written file, and an
// older file of that name stays as it was.
#include <string>

namespace kovraspc {

// Where the output for path is written until it is whole.
std::string temporaryPathFor(const std::string& path);

// Gives the whole temporary file its name, replacing a file of that name.
// false with one line in error (the temporary file is then removed).
bool moveIntoPlace(const std::string& temporary, const std::string& path, std::string& error);

// Removes a temporary file that will not be finished.
void discardTemporary(const std::string& temporary);

}  // namespace kovraspc
