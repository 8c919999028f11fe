#include "platform/thread.h"

#include <windows.h>

namespace kovra::platform {
namespace {

HANDLE handleOf(std::uintptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

Thread::~Thread() { join(); }

bool Thread::start(Entry entry, void* argument) {
    if (joinable_ || entry == nullptr) {
        return false;
    }
    entry_ = entry;
    argument_ = argument;
    // CreateThread wants the system's calling convention and result type.
    struct SystemEntry {
        static DWORD WINAPI run(LPVOID self) {
            Thread::trampoline(self);
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, &SystemEntry::run, this, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    native_ = reinterpret_cast<std::uintptr_t>(thread);
    joinable_ = true;
    return true;
}

void Thread::join() {
    if (!joinable_) {
        return;
    }
    WaitForSingleObject(handleOf(native_), INFINITE);
    CloseHandle(handleOf(native_));
    joinable_ = false;
    native_ = 0;
}

int Thread::refuseTermination() {
    // TerminateThread is never called: a thread killed inside a result slot's
    // lock, the C runtime's file lock or the host's log callback would leave
    // that lock held, and the host would hang at its next fetch or write. The
    // thread is left to end by itself, as on POSIX.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}

void* Thread::trampoline(void* self) {
    const Thread& thread = *static_cast<const Thread*>(self);
    thread.entry_(thread.argument_);
    return nullptr;
}

bool raiseCallingThreadPriority() {
    const DWORD saved = GetLastError();
    const bool raised = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
    SetLastError(saved);
    return raised;
}

}  // namespace kovra::platform
