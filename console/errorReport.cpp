#include "errorReport.h"

#include <cstdio>
#include <cstring>

#include "kovraDataStreamer.h"

namespace kovraconsole {

void reportErrorText(int code) {
    char text[1024];
    if (kovra_getLastError(code, text, sizeof text) != 0 || text[0] == '\0') {
        // An address the library refuses creates no streamer, and without one
        // it has no text to give.
        if (code == KOVRA_WIL_BAD_DOTTED) {
            std::fprintf(stderr, "kovraConsole: not an instrument address: a.b.c.d or a.b.c.d:port\n");
        }
        return;
    }
    // System texts may end in a line break of their own (Windows' always do).
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
    std::fprintf(stderr, "kovraConsole: %s\n", text);
}

}  // namespace kovraconsole
