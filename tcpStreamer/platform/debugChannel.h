#pragma once
// The system's debugger output channel: one finished line per call.
//
// On Windows lines go to OutputDebugString, which costs next to nothing while no
// viewer listens. POSIX has no such channel, so it stays off until a listener is
// named in the environment variable KOVRA_LOG (read once, at the first use):
//   KOVRA_LOG=stderr   lines go to standard error (never with SIGPIPE; the
//                      library's worker drops a line that a full standard
//                      error does not take at once);
//   KOVRA_LOG=syslog   lines go to syslog at debug priority (the host's ident).
// Any other value, or none, leaves the channel off.

namespace kovra::platform {

// True when a line handed to the channel reaches someone. Callers skip
// formatting altogether while this is false.
bool debugChannelListening();
// One zero-terminated UTF-8 line, with its line feed.
void debugOutput(const char* utf8Line);
// One zero-terminated wide line, with its line feed. On POSIX it is passed on
// as UTF-8 (converted here, not through the C locale).
void debugOutputW(const wchar_t* line);

}  // namespace kovra::platform
