/*
 * Reads and sets the calling thread's last error, and turns an error number into the system's
 * message, cut to fit the caller's buffer.
 */
#include "platform/systemError.h"

#include <windows.h>

namespace kovra::platform {

int lastSystemError() { return static_cast<int>(GetLastError()); }

void setLastSystemError(int number) { SetLastError(static_cast<DWORD>(number)); }

std::size_t systemErrorText(int number, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    const DWORD saved = GetLastError();
    // The system's text as it is, with its line break.
    const DWORD room = size > 0xFFFF ? 0xFFFF : static_cast<DWORD>(size);
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(number), 0, buffer, room, nullptr);
    // FormatMessage does not truncate, so the system allocates the whole text and its start is
    // copied: with 16 bytes, a 40-character message gives 15 characters and the terminator.
    if (length == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // A buffer too small for the whole text gets its beginning.
        char* whole = nullptr;
        length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           nullptr, static_cast<DWORD>(number), 0, reinterpret_cast<char*>(&whole), 0, nullptr);
        if (length > 0 && whole != nullptr) {
            length = length < room - 1 ? length : room - 1;
            CopyMemory(buffer, whole, length);
        } else {
            length = 0;
        }
        // The system allocated this text with LocalAlloc, so LocalFree must release it.
        if (whole != nullptr) {
            LocalFree(whole);
        }
    }
    if (length >= room) {
        length = room - 1;
    }
    buffer[length] = '\0';
    // Formatting may change the last error; restoring it lets a caller still read the error being
    // reported.
    SetLastError(saved);
    return length;
}

}  // namespace kovra::platform
