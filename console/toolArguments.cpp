#include "toolArguments.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "usageText.h"

namespace kovraconsole {

namespace {

// A whole decimal number with an optional sign, and nothing else: a file name
// in the gain's place ("1024 1 run.spc") must not acquire with gain 0 and save
// nothing. The value is atoi's, without its undefined overflow: a number beyond
// int is held to its limit. Ranges are left to the instrument.
bool readNumber(const char* name, const char* text, int& value) {
    const char* digits = text;
    if (*digits == '+' || *digits == '-') ++digits;
    const bool whole = *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
    if (!whole) {
        printUsage();
        std::fprintf(stderr, "kovraConsole: %s must be a whole decimal number, not \"%s\"\n", name, text);
        return false;
    }
    // Beyond long long, strtoll gives its own limit: beyond int as well.
    const long long number = std::strtoll(text, nullptr, 10);
    value = static_cast<int>(number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : number);
    return true;
}

bool readAddress(const char* text, ToolArguments& arguments) {
    const std::size_t length = std::strlen(text);
    if (length >= addressCapacity) {
        std::fprintf(stderr, "The IP Address is too long: %zu characters, at most %d\n", length, addressCapacity - 1);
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
        std::fprintf(stderr, "The filename is too long: %zu bytes, at most %d\n", length, fileNameCapacity - 1);
        return false;
    }
    const std::size_t converted = std::mbstowcs(arguments.fileName, text, fileNameCapacity);
    if (converted == static_cast<std::size_t>(-1)) {
        arguments.fileName[0] = L'\0';
        std::fprintf(stderr, "The filename is not valid text in the current locale\n");
        return false;
    }
    arguments.fileName[converted] = L'\0';
    arguments.fileNameText = converted > 0 ? text : nullptr;
    return true;
}

}  // namespace

int readToolArguments(int argc, char** argv, ToolArguments& arguments) {
    if (argc < 4) {
        printUsage();
        return 1;
    }
    if (!readAddress(argv[1], arguments)) return 1;
    if (!readNumber("points", argv[2], arguments.points)) return 1;
    if (!readNumber("scans", argv[3], arguments.scans)) return 1;
    if (argc > 4 && !readNumber("gain", argv[4], arguments.gain)) return 1;
    if (argc > 5 && !readFileName(argv[5], arguments)) return 1;
    if (arguments.points > maximumPoints) {
        std::fprintf(stderr, "points must be at most %d, not %d\n", maximumPoints, arguments.points);
        return 1;
    }
    return 0;
}

}  // namespace kovraconsole
