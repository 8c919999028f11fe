#include "toolArguments.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "usageText.h"

namespace kovraconsole {

namespace {

// atoi without its undefined overflow: text that is not a number gives 0, and
// a number beyond int is held to its limit.
int numberArgument(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool readAddress(const char* text, ToolArguments& arguments) {
    const std::size_t length = std::strlen(text);
    if (length >= addressCapacity) {
        std::printf("The IP Address is too long: %zu characters, at most %d\n", length, addressCapacity - 1);
        return false;
    }
    std::memcpy(arguments.address, text, length + 1);
    return true;
}

// The name converts as the user's terminal wrote it (the caller has set the
// locale); a multibyte text never has more wide characters than bytes, so a
// name of at most 519 bytes always fits with its terminator.
bool readFileName(const char* text, ToolArguments& arguments) {
    const std::size_t length = std::strlen(text);
    if (length >= fileNameCapacity) {
        std::printf("The filename is too long: %zu bytes, at most %d\n", length, fileNameCapacity - 1);
        return false;
    }
    const std::size_t converted = std::mbstowcs(arguments.fileName, text, fileNameCapacity);
    if (converted == static_cast<std::size_t>(-1)) {
        arguments.fileName[0] = L'\0';
        std::printf("The filename is not valid text in the current locale\n");
        return false;
    }
    arguments.fileName[converted] = L'\0';
    return true;
}

}  // namespace

int readToolArguments(int argc, char** argv, ToolArguments& arguments) {
    if (argc < 4) {
        printUsage();
        return 1;
    }
    if (!readAddress(argv[1], arguments)) return 1;
    arguments.points = numberArgument(argv[2]);
    arguments.scans = numberArgument(argv[3]);
    if (argc > 4) arguments.gain = numberArgument(argv[4]);
    if (argc > 5 && !readFileName(argv[5], arguments)) return 1;
    if (arguments.points > maximumPoints) {
        std::printf("points must be at most %d, not %d\n", maximumPoints, arguments.points);
        return 1;
    }
    return 0;
}

}  // namespace kovraconsole
