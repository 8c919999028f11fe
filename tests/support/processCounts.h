#pragma once
// What the test process holds right now: its open descriptors and its threads,
// as /proc lists them. A fault that leaks a socket or leaves a thread behind
// shows as a count that does not come back.
namespace kovratest {

int openDescriptorCount();  // entries of /proc/self/fd, the directory's own descriptor not counted
int threadCount();          // entries of /proc/self/task

// Waits (bounded) until openDescriptorCount() is expected, for descriptors that
// another thread closes a moment later; the last count seen.
int awaitDescriptorCount(int expected, int timeoutMs);

}  // namespace kovratest
