/*
 * Runs the simulator through a ChildProcess and learns its address from the first line it prints.
 * start() ends an earlier run, launches command_ with its output on a pipe, and keeps what follows
 * the prefix as the address.
 */
#include "simulatorProcess.h"

#include <signal.h>

#include <utility>

namespace kovratest {

namespace {
constexpr int stopWaitMs = 5000;
const std::string listeningPrefix = "listening on ";
}  // namespace

std::string SimulatorProcess::builtProgram() {
#ifdef KOVRA_SIMULATOR_PATH
    return KOVRA_SIMULATOR_PATH;
#else
    return {};
#endif
}

SimulatorProcess::SimulatorProcess() : command_{builtProgram(), "--port", "0"} {}

SimulatorProcess::SimulatorProcess(std::vector<std::string> command) : command_(std::move(command)) {}

bool SimulatorProcess::startWith(const std::vector<std::string>& options, int timeoutMs) {
    // Replaces command_ for good, so a later plain start() uses these options again.
    command_ = {builtProgram(), "--port", "0"};
    command_.insert(command_.end(), options.begin(), options.end());
    return start(timeoutMs);
}

SimulatorProcess::~SimulatorProcess() { stop(); }

bool SimulatorProcess::start(int timeoutMs) {
    stop();
    error_.clear();
    address_.clear();
    if (!process_.start(command_, true)) {
        error_ = process_.startError();
        return false;
    }
    const std::optional<std::string> line = process_.readLine(timeoutMs);
    if (!line || !line->starts_with(listeningPrefix)) {
        error_ = line ? "unexpected first line: " + *line : "no \"listening on\" line";
        // A program that had already ended keeps its own status despite the SIGKILL, so the
        // message can show, for example, (exit code 1); one still running shows (signal 9).
        if (std::optional<int> status = process_.stop(SIGKILL, stopWaitMs)) error_ += " " + describeWaitStatus(*status);
        return false;
    }
    address_ = line->substr(listeningPrefix.size());
    // Nothing more is read from it; the simulator ignores a closed reader.
    process_.closeOutput();
    return true;
}

std::optional<int> SimulatorProcess::stop() { return process_.stop(SIGTERM, stopWaitMs); }

}  // namespace kovratest
