// The narrow log call.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/logCallback.h"
#include "diagnostics/logFile.h"
#include "diagnostics/logLine.h"
#include "diagnostics/logSource.h"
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
    const std::size_t prefix = logsource::writePrefix(line, logline::maxTextChars);
    char* text = line + prefix;
    const std::size_t room = logline::maxTextChars - prefix;
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(text, room + 1, format, args);
    va_end(args);
    text[room] = '\0';

    // The count of characters written, negative when the text was cut (as the
    // Windows runtime's bounded formatter reports it).
    int result = formatted;
    std::size_t length;
    if (formatted < 0) {
        length = prefix + std::strlen(text);
    } else if (static_cast<std::size_t>(formatted) > room) {
        result = -1;
        length = logline::maxTextChars;
    } else {
        length = prefix + static_cast<std::size_t>(formatted);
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
