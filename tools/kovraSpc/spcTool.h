#pragma once
// The kovraSpc command line: kovraSpc info|csv|plot FILE [options],
// kovraSpc spectrum IN -o OUT [options], kovraSpc ratio SAMPLE BACKGROUND -o
// OUT [options], COMMAND --help. Exit status 0 when done, 1 for a usage error
// or an output that cannot be written, 2 for an input file that cannot be read
// or used (one line on standard error says what is wrong).
#include <cstdio>
#include <string>
#include <vector>

namespace kovraspc {

constexpr int exitDone = 0;
constexpr int exitUsage = 1;
constexpr int exitUnreadable = 2;

// Says on err that a command line is not one of command's usage text, in one
// line that names the problem and where the usage is; returns exitUsage.
int refuseUsage(std::FILE* err, const std::string& command, const std::string& problem);

// arguments without the program's name.
int runSpcTool(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace kovraspc
