// Turns an error code into the one line that hosts show their users.
#include <cstdio>
#include <cstring>

#include "diagnostics/log.h"
#include "instrument/errorCodes.h"
#include "instrument/kovraStreamer.h"
#include "transport/wil.h"

namespace kovra {

namespace {

constexpr int statusTextLimit = 1023;
constexpr std::size_t lineCapacity = 3 * 1024;

// snprintf's "%s" of a line format, into a bounded buffer.
void formatLine(char* line, const char* format, const char* argument) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    // line is a pointer here, so sizeof would not give the buffer's size; callers must pass at
    // least lineCapacity bytes.
    std::snprintf(line, lineCapacity, format, argument);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

}  // namespace

// Builds the whole line in a local buffer, logs it, then copies as much as fits into text. With a
// null text or a size below 1 the line is still logged, and the result is 0 in every case.
int KovraStreamer::getLastErrorText(std::uint32_t code, char* text, int size) {
    const bool writable = text != nullptr && size >= 1;
    if (writable) text[0] = '\0';
    // Code 0 asks for the last stored error; if that is 0 too, the line starts with "No Error".
    if (code == 0) code = static_cast<std::uint32_t>(getLastErrorCode());

    char line[lineCapacity];
    char detail[statusTextLimit + 1];
    int loggedNumber = 0;

    if ((code & socketCodeBit) != 0) {
        const std::uint32_t magnitude = code & ~socketCodeBit;
        // Widened before the sign changes, since negating the unsigned value would wrap. 0x8008
        // gives -8 and the WIL_TIMED_OUT line; 0x8000 | 10004 gives -10004, which has no format,
        // so the line starts with "winerror 10004".
        const long long status = -static_cast<long long>(magnitude);
        if (const char* format = statusLineFormat(status)) {
            detail[0] = '\0';
            wilStatusText(static_cast<int>(status), detail, statusTextLimit);
            formatLine(line, format, detail);
            loggedNumber = static_cast<int>(status);
        } else {
            wilErrorText(static_cast<int>(magnitude), detail, sizeof detail);
            std::snprintf(line, sizeof line, "winerror %d %s", static_cast<int>(magnitude), detail);
            loggedNumber = static_cast<int>(magnitude);
        }
    } else {
        if (const char* own = ownErrorText(code))
            std::snprintf(line, sizeof line, "%s", own);
        else
            std::snprintf(line, sizeof line, "unkown KovraTCP error %d", static_cast<int>(code));
        // This number comes from the streamer's stored state, not from the code passed in, and is
        // added only when positive.
        const int systemError = getLastSystemError();
        if (systemError > 0) {
            wilErrorText(systemError, detail, sizeof detail);
            const std::size_t used = std::strlen(line);
            std::snprintf(line + used, sizeof line - used, " winerror  %d %s", systemError, detail);
        }
        loggedNumber = static_cast<int>(code);
    }

    logMessage("KovraTCP spectrometer_getLastError %d %s", loggedNumber, line);
    if (writable) {
        const std::size_t room = static_cast<std::size_t>(size) - 1;
        // One byte is kept for the terminator: with size 8, "No Error" is cut to "No Erro", and
        // with size 1 the text is empty.
        const std::size_t length = strnlen(line, room);
        std::memcpy(text, line, length);
        text[length] = '\0';
    }
    return 0;
}

}  // namespace kovra
