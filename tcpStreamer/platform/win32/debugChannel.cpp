// The debugger output channel of Windows. OutputDebugString costs next to
// nothing while no debugger or viewer listens, and whether a viewer listens
// cannot be known from here, so the channel always takes lines.
#include "platform/debugChannel.h"

#include <windows.h>

namespace kovra::platform {

bool debugChannelListening() { return true; }

void debugOutput(const char* utf8Line) {
    if (utf8Line == nullptr) {
        return;
    }
    const DWORD saved = GetLastError();
    OutputDebugStringA(utf8Line);
    SetLastError(saved);
}

void debugOutputW(const wchar_t* line) {
    if (line == nullptr) {
        return;
    }
    // wchar_t is UTF-16 here: the line goes out as it is.
    const DWORD saved = GetLastError();
    OutputDebugStringW(line);
    SetLastError(saved);
}

}  // namespace kovra::platform
