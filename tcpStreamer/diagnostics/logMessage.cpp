// The narrow log call.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/logCallback.h"
#include "diagnostics/logFile.h"
#include "diagnostics/logLine.h"
#include "diagnostics/preservedSystemError.h"
#include "platform/debugChannel.h"

namespace kovra {

int logMessage(const char* format, ...) {
    const bool toCallback = logcallback::installed();
    const bool toChannel = platform::debugChannelListening();
    const bool toFile = logfile::isOpen();
    if ((!toCallback && !toChannel && !toFile) || format == nullptr) {
        return 0;  // nobody reads the line, so it is not even formatted
    }
    PreservedSystemError keepError;

    char line[logline::bufferChars];
    line[0] = '\0';
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(line, logline::maxTextChars + 1, format, args);
    va_end(args);
    line[logline::maxTextChars] = '\0';

    // The count of characters written, negative when the text was cut (as the
    // Windows runtime's bounded formatter reports it).
    int result = formatted;
    std::size_t length;
    if (formatted < 0) {
        length = std::strlen(line);
    } else if (static_cast<std::size_t>(formatted) > logline::maxTextChars) {
        result = -1;
        length = logline::maxTextChars;
    } else {
        length = static_cast<std::size_t>(formatted);
    }
    line[length] = '\n';
    line[length + 1] = '\0';

    if (!(toCallback && logcallback::deliver(line)) && toChannel) {
        platform::debugOutput(line);
    }
    if (toFile) {
        logfile::append(line);
    }
    return result;
}

}  // namespace kovra
