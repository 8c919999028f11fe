#pragma once
// The host's log callback as the log calls see it. Readers hold the lock shared
// while they call the callback, so the setter (exclusive) returns only once no
// call of the old callback is running.

namespace kovra::logcallback {

// A cheap hint for skipping the formatting; the callback itself is read again,
// under the lock, by deliver().
bool installed();
// Hands the line to the callback; false when none is set (the caller then uses
// the debugger channel).
bool deliver(const char* utf8Line);

}  // namespace kovra::logcallback
