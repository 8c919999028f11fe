#pragma once
// Writes straight to the process's standard output descriptor, whatever the
// host did to its stdout stream (a wide-oriented stdout swallows narrow writes).
// Only what the descriptor takes at once is written, the rest is dropped: a
// full pipe that nobody reads never holds the writer. A broken pipe raises no
// signal in the host (SIGPIPE on POSIX).

namespace kovra::platform {

void writeStandardOutput(const char* text);

}  // namespace kovra::platform
