#pragma once
// The simulator program in a process of its own: its sockets and threads do not
// count among the test's, nor its CPU time and allocations among a benchmark's,
// and it can run where the test cannot reach it in process (another network
// namespace). It is started from a command line, waits for its
// "listening on HOST:PORT" line and is ended with SIGTERM.
#include <optional>
#include <string>
#include <vector>

#include "childProcess.h"

namespace kovratest {

class SimulatorProcess {
public:
    // The built program on an ephemeral loopback port (startWith gives it options).
    SimulatorProcess();
    // command: the program and its options, possibly behind a launcher such as
    // {"ip", "netns", "exec", NAME, program, "--host", ...}.
    explicit SimulatorProcess(std::vector<std::string> command);
    ~SimulatorProcess();  // stop()
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // false, with error(), when it did not say where it listens within timeoutMs.
    // A simulator that still runs from an earlier start is stopped first.
    bool start(int timeoutMs = 10000);
    // The built program on an ephemeral loopback port with these options.
    bool startWith(const std::vector<std::string>& options, int timeoutMs = 10000);
    // The path of the built kovraSimulator; empty in a build without it.
    static std::string builtProgram();
    const std::string& error() const { return error_; }
    // "HOST:PORT" as it printed it, for kovra_connect.
    const std::string& address() const { return address_; }

    // SIGTERM and a bounded wait (then SIGKILL): its wait status, nullopt when
    // it had to be killed or was not running. A simulator that ended by itself
    // (a crash, a sanitizer report) gives that status.
    std::optional<int> stop();

private:
    std::vector<std::string> command_;
    ChildProcess process_;
    std::string address_;
    std::string error_;
};

}  // namespace kovratest
