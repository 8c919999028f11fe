// kovra_getLastError and kovra_getLastErrorCode.
#include "api/cabi.h"
#include "api/internalEntryPoints.h"
#include "kovraDataStreamer.h"
#include "api/streamerRegistry.h"

using namespace kovra;

extern "C" KOVRA_API int kovra_getLastError(int code, char* text, int textSize) {
    return guarded("kovra_getLastError", -1, [&] {
        if (text != nullptr && textSize >= 1) text[0] = '\0';
        StreamerUse streamer;
        if (!streamer) return -1;
        return streamer->getLastErrorText(static_cast<std::uint32_t>(code), text, textSize);
    });
}

extern "C" int kovra_getLastErrorCode(void) {
    return guarded("kovra_getLastErrorCode", 0, [] {
        StreamerUse streamer;
        return streamer ? streamer->getLastErrorCode() : 0;
    });
}
