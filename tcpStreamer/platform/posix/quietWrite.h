#pragma once
// Writing the library's own lines (the loop's "ERROR" line, log lines on
// standard error) to a descriptor the host owns, without ever raising SIGPIPE
// in the host and, where asked, without ever waiting for the descriptor.

namespace kovra::platform::posix {

// Writes the zero-terminated text to descriptor. A reader that has gone ends
// the write quietly: SIGPIPE is held back on the calling thread while it
// writes, and a SIGPIPE that this write raised is taken off the thread again (one
// that was pending before stays pending). With onlyWhatFitsNow, every write is
// preceded by a zero-time readiness check, and what the descriptor does not
// take at once is dropped: a full pipe nobody reads never blocks the caller.
// errno is left as it was.
void writeQuietly(int descriptor, const char* text, bool onlyWhatFitsNow);

}  // namespace kovra::platform::posix
