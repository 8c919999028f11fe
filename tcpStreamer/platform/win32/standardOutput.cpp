#include "platform/standardOutput.h"

#include <windows.h>

#include <cstring>

namespace kovra::platform {

void writeStandardOutput(const char* text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE || text == nullptr) {
        return;  // nowhere to write: nothing else to do
    }
    const DWORD saved = GetLastError();
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(output, text, chunk, &written, nullptr) || written == 0) {
            break;
        }
        text += written;
        left -= written;
    }
    SetLastError(saved);
}

}  // namespace kovra::platform
