#pragma once
// The calling thread's last system error and the system's text for an error
// number. On POSIX the number is errno and the text strerror's (without a line
// break); on Windows GetLastError and FormatMessageA (with its line break).
#include <cstddef>

namespace kovra::platform {

int lastSystemError();
void setLastSystemError(int number);

// Writes the system's message text for `number` into `buffer` (at most size - 1
// characters and a terminator) and returns its length. An unknown number gives
// an empty text. size 0 writes nothing.
std::size_t systemErrorText(int number, char* buffer, std::size_t size);

}  // namespace kovra::platform
