#pragma once
// The simulator program's command line. Kept apart from main so that it can be
// tested without starting a process.
#include <cstdint>
#include <string>
#include <vector>

#include "instrumentSimulator.h"

namespace kovrasim {

struct ProgramOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    bool allowAnyHost = false;
    Behaviour behaviour;
};

struct ParsedCommandLine {
    enum class Action { run, help, refuse };
    Action action = Action::run;
    ProgramOptions options;
    std::string error;  // for refuse
};

// arguments without the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText(const std::string& programName);

}  // namespace kovrasim
