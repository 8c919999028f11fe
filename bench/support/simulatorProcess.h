#pragma once
// The instrument simulator program in a process of its own, for the
// benchmarks that count what their own process does (CPU time, heap
// allocations): the instrument's work must not count. It listens on an
// ephemeral loopback port; the port is read from its "listening on" line.
#include <string>
#include <sys/types.h>
#include <vector>

namespace kovrabench {

class SimulatorProcess {
public:
    SimulatorProcess() = default;
    ~SimulatorProcess();  // stops it
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts the program with these options (besides --port 0); false when
    // it does not come up within 10 s. error() tells why.
    bool start(const std::vector<std::string>& options);
    // SIGTERM, then waits for it to end.
    void stop();
    const std::string& address() const { return address_; }  // "127.0.0.1:port"
    const std::string& error() const { return error_; }

private:
    pid_t child_ = -1;
    std::string address_;
    std::string error_;
};

}  // namespace kovrabench
