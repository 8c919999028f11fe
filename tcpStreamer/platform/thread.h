#pragma once
// A minimal thread of the operating system: start it, join it. Unlike
// std::thread it never ends the process: a Thread that is destroyed while its
// thread runs waits for it, and nothing here throws.
#include <cstdint>

namespace kovra::platform {

class Thread {
public:
    // The thread's body; its result is the thread's exit code, which nobody reads.
    using Entry = int (*)(void* argument);

    Thread() = default;
    // Joins a thread that was started and not joined yet.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a thread running entry(argument) with the default stack size.
    // false when the system refuses (or a thread is held that was not joined).
    bool start(Entry entry, void* argument);
    // true from a successful start() until join().
    bool joinable() const { return joinable_; }
    // Waits until the thread has ended and releases it; nothing when not joinable.
    void join();
    // There is no forced termination: returns 0 (failure), leaves the thread
    // running and sets the calling thread's last system error (ENOSYS on POSIX,
    // ERROR_CALL_NOT_IMPLEMENTED on Windows). A thread killed by force on
    // Windows (TerminateThread) could die holding a lock that the host then
    // waits on for ever.
    int refuseTermination();

private:
    static void* trampoline(void* self);
    std::uintptr_t native_ = 0;  // pthread_t on POSIX, HANDLE on Windows
    bool joinable_ = false;
    Entry entry_ = nullptr;
    void* argument_ = nullptr;
};

// Raises the calling thread to the highest scheduling priority that the
// system grants it within the normal scheduling class:
// THREAD_PRIORITY_TIME_CRITICAL on Windows, the lowest nice value that the
// limits allow on POSIX (never a real-time policy). false when nothing could
// be raised; the thread then simply keeps its priority.
bool raiseCallingThreadPriority();

// Marks the calling thread as a worker of the library: the lines it writes to
// a descriptor of the host (standard error) never wait for it.
void markCallingThreadAsWorker();
bool callingThreadIsWorker();

}  // namespace kovra::platform
