#pragma once
// The one wait on system handles that the Windows events share.
#include <windows.h>

namespace kovra::platform::win32 {

// Waits until one of count handles (1..MAXIMUM_WAIT_OBJECTS) is signalled, for
// at most timeoutMs (negative: without limit). The system's waits may end up to
// a tick before their time; this one goes on until the time has really passed
// on the monotonic clock. The index of the signalled handle (the lowest one
// when several are), -1 on time-out, -2 when the system refuses the handles.
int waitForHandles(const HANDLE* handles, DWORD count, int timeoutMs);

}  // namespace kovra::platform::win32
