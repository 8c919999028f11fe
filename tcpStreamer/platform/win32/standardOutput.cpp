#include "platform/standardOutput.h"

#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace kovra::platform {
namespace {

// What the system reports of one end of a pipe (FilePipeLocalInformation).
struct PipeLocalInformation {
    ULONG namedPipeType;
    ULONG namedPipeConfiguration;
    ULONG maximumInstances;
    ULONG currentInstances;
    ULONG inboundQuota;
    ULONG readDataAvailable;
    ULONG outboundQuota;
    ULONG writeQuotaAvailable;
    ULONG namedPipeState;
    ULONG namedPipeEnd;
};
constexpr int filePipeLocalInformation = 24;

using QueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

QueryInformationFile queryInformationFile() {
    static const QueryInformationFile query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryInformationFile") : nullptr;
        QueryInformationFile typed = nullptr;
        static_assert(sizeof typed == sizeof found, "a procedure address must fit the function pointer");
        std::memcpy(&typed, &found, sizeof typed);
        return typed;
    }();
    return query;
}

// Writes all of text to output; stops where the system refuses.
void writeAll(HANDLE output, const char* text, std::size_t left) {
    while (left > 0) {
        const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(output, text, chunk, &written, nullptr) || written == 0) return;
        text += written;
        left -= written;
    }
}

// The room left in a pipe's buffer, as its write end reports it; 0 when the
// pipe is full, and also where the system does not tell (Wine reports 0 for
// every write end), so 0 decides nothing.
ULONG reportedRoom(HANDLE output) {
    const QueryInformationFile query = queryInformationFile();
    if (query == nullptr) return 0;
    IO_STATUS_BLOCK status{};
    PipeLocalInformation pipe{};
    if (query(output, &status, &pipe, sizeof pipe, filePipeLocalInformation) < 0) return 0;
    return pipe.writeQuotaAvailable;
}

// A write that may wait goes to a thread of its own, one at a time: a pipe
// that is full and never read then holds that thread, never the caller, and
// every later line is dropped while it waits.
std::atomic<bool> handedWriteWaiting{false};

struct HandedWrite {
    HANDLE output;
    std::string text;
};

DWORD WINAPI writeHanded(void* argument) {
    std::unique_ptr<HandedWrite> handed(static_cast<HandedWrite*>(argument));
    writeAll(handed->output, handed->text.data(), handed->text.size());
    handedWriteWaiting.store(false);
    return 0;
}

void handOver(HANDLE output, const char* text, std::size_t length) {
    if (handedWriteWaiting.exchange(true)) return;  // the last one still waits: dropped
    auto* handed = new (std::nothrow) HandedWrite{output, {}};
    if (handed != nullptr) {
        try {
            handed->text.assign(text, length);
        } catch (...) {
            delete handed;
            handed = nullptr;
        }
    }
    const HANDLE thread = handed != nullptr ? CreateThread(nullptr, 0, &writeHanded, handed, 0, nullptr) : nullptr;
    if (thread == nullptr) {
        delete handed;
        handedWriteWaiting.store(false);
        return;
    }
    CloseHandle(thread);
}

}  // namespace

void writeStandardOutput(const char* text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE || text == nullptr) {
        return;  // nowhere to write: nothing else to do
    }
    const DWORD saved = GetLastError();
    const std::size_t length = std::strlen(text);
    if (GetFileType(output) != FILE_TYPE_PIPE) {
        writeAll(output, text, length);
    } else {
        // A write to a pipe waits while its buffer is full: what the pipe
        // says it takes is written at once, a line that does not fit is
        // dropped, and where the room is not known the write is handed over.
        const ULONG room = reportedRoom(output);
        if (room >= length) {
            writeAll(output, text, length);
        } else if (room == 0) {
            handOver(output, text, length);
        }
    }
    SetLastError(saved);
}

}  // namespace kovra::platform
