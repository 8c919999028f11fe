#pragma once
// The tool's command line: ipAddress points scans [gain [filename]].

#include <cwchar>

namespace kovraconsole {

constexpr int addressCapacity = 32;    // 31 characters and the terminator
constexpr int fileNameCapacity = 520;  // 519 characters and the terminator
constexpr int maximumPoints = 32768;   // 2 x points values fill the 65,536-value data buffer

struct ToolArguments {
    char address[addressCapacity] = {};
    wchar_t fileName[fileNameCapacity] = {};  // empty: no file
    const char* fileNameText = nullptr;       // the same as given (null: no file)
    int points = 16384;
    int scans = 1;
    int gain = 0;
};

// Reads argv into arguments. Returns 0 when the tool may go on; otherwise it
// has printed the usage text (too few arguments, or a number that is not one)
// and, on standard error, why an argument was refused, and returns the exit
// status: 1 for all of them.
int readToolArguments(int argc, char** argv, ToolArguments& arguments);

}  // namespace kovraconsole
