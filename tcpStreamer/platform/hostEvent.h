#pragma once
// The events a host hands to the library, as opaque handles. On Windows they
// are the system's own manual-reset event HANDLEs, so a host may pass events
// it made with CreateEvent; on POSIX they are Events (platform/event.h) that
// the library made for the host. Null is never an event.

namespace kovra::platform {

// A new event, not set; null when none can be made.
void* createHostEvent();
// Ends an event made by createHostEvent; null does nothing.
void destroyHostEvent(void* event);
// Set and reset an event; null does nothing.
void setHostEventHandle(void* event);
void resetHostEventHandle(void* event);
// true once set, false after timeoutMs; a negative timeout waits without limit.
bool waitForHostEvent(void* event, int timeoutMs);
// Index of the lowest-numbered set event among count (1..64, none null), -1 on
// time-out, -2 when the system refuses the handles.
int waitForAnyHostEvent(void* const* events, int count, int timeoutMs);
// The descriptor that polls readable while the event is set; -1 where the
// platform has none (Windows).
int hostEventDescriptor(void* event);

}  // namespace kovra::platform
