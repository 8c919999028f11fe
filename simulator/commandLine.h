#pragma once
// The simulator program's command line. Kept apart from main so that it can be
// tested without starting a process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instrumentSimulator.h"

namespace kovrasim {

struct ProgramOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    bool allowAnyHost = false;
    // Serve the control channel on this port instead of one instrument
    // (controlServer.h); the behaviour is then every new simulator's first one.
    std::optional<std::uint16_t> controlPort;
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
