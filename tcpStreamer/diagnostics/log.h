#pragma once
// The diagnostic log: one line per call, no levels.
//
// Each call formats into a buffer on its own stack (1022 characters of text at
// most, then "\n"), hands the line to the log callback when a host set one,
// otherwise to the debugger channel, and appends it to the log file when one is
// open. With no listener and no log file nothing is formatted at all.
//
// In a wide format "%s" and "%c" take wide arguments on every platform, as the
// Windows runtime reads them ("%hs" takes a narrow string).
#include <cstddef>
#include <cstdint>

namespace kovra {

using LogCallback = void (*)(void* context, const char* line);

int logMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int logMessageW(const wchar_t* format, ...);

// "%m-%d-%Y %H:%M:%S.mmm " (24 characters) into buffer, at most size bytes.
void formatLogTimestamp(char* buffer, std::size_t size);
// Seconds since 1970 UTC and the microseconds within that second.
void getTimeOfDay(std::int32_t* seconds, std::int32_t* microseconds);
// Closes any open log file and, given a path, opens it for appending in text
// mode. 0 on success or when only closing, -1 when it could not be opened.
int setLogFile(const wchar_t* path);

// Routes every line to callback (null turns it off). Once this returns, the old
// callback is neither running nor called again.
void setLogCallback(LogCallback callback, void* context);

}  // namespace kovra
