#pragma once
// The optional log file as the log calls see it.

namespace kovra::logfile {

// A cheap hint for skipping the formatting.
bool isOpen();
// Appends the timestamp prefix and the line (UTF-8, with its "\n") in one
// stream call, so lines of different threads never interleave.
void append(const char* utf8Line);

}  // namespace kovra::logfile
