// The wide log call.
#include <cstdarg>
#include <cwchar>

#include "diagnostics/log.h"
#include "diagnostics/logCallback.h"
#include "diagnostics/logFile.h"
#include "diagnostics/logLine.h"
#include "diagnostics/logSource.h"
#include "diagnostics/preservedSystemError.h"
#include "diagnostics/wideFormat.h"
#include "platform/debugChannel.h"
#include "platform/text.h"

namespace kovra {
namespace {
// Room for the translated format; the library's formats are a few dozen characters.
constexpr std::size_t formatChars = 512;
}  // namespace

int logMessageW(const wchar_t* format, ...) {
    const bool toCallback = logcallback::installed();
    const bool toChannel = platform::debugChannelListening();
    const bool toFile = logfile::isOpen();
    if ((!toCallback && !toChannel && !toFile) || format == nullptr) {
        return 0;  // nobody reads the line, so it is not even formatted
    }
    PreservedSystemError keepError;

    // The formatter reads the C standard's conversions (on Windows the build
    // selects them with _CRT_STDIO_ISO_WIDE_SPECIFIERS), so "%s" is translated.
    wchar_t standardFormat[formatChars];
    wideformat::toStandard(format, standardFormat, formatChars);

    wchar_t line[logline::bufferChars];
    line[0] = L'\0';
    const std::size_t prefix = logsource::writePrefix(line, logline::maxTextChars);
    wchar_t* text = line + prefix;
    const std::size_t room = logline::maxTextChars - prefix;
    va_list args;
    va_start(args, format);
    const int formatted = std::vswprintf(text, room + 1, standardFormat, args);
    va_end(args);
    // glibc returns -1 on a cut and leaves the buffer without its terminator.
    text[room] = L'\0';

    int result = formatted;
    std::size_t length;
    if (formatted < 0) {
        result = -1;
        length = prefix + std::wcslen(text);
    } else if (static_cast<std::size_t>(formatted) > room) {
        result = -1;
        length = logline::maxTextChars;
    } else {
        length = prefix + static_cast<std::size_t>(formatted);
    }
    line[length] = L'\n';
    line[length + 1] = L'\0';

    char utf8[logline::utf8LineBytes];
    utf8[0] = '\0';
    if (toCallback || toFile) {
        platform::wideToUtf8(line, utf8, sizeof utf8);
    }
    if (!(toCallback && logcallback::deliver(utf8)) && toChannel) {
        platform::debugOutputW(line);
    }
    if (toFile) {
        logfile::append(utf8);
    }
    return result;
}

}  // namespace kovra
