/*
 * Runs the simulator as a child process and learns its address from what it prints. start() forks
 * with the child's standard output on a pipe and reads until the first line is complete; stop()
 * ends and reaps the child, and also serves a restart, a failed start and the destructor.
 */
#include "simulatorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "monotonicClock.h"

namespace kovrabench {

namespace {

#ifdef KOVRA_SIMULATOR_PATH
constexpr const char* simulatorPath = KOVRA_SIMULATOR_PATH;
#else
constexpr const char* simulatorPath = "kovraSimulator";
#endif
constexpr std::int64_t startLimitNs = 10'000'000'000;

}  // namespace

SimulatorProcess::~SimulatorProcess() { stop(); }

bool SimulatorProcess::start(const std::vector<std::string>& options) {
    stop();
    error_.clear();
    int output[2];
    // Close-on-exec shuts both original ends in the child at execv; the dup2 copy on standard
    // output lacks the flag and stays open.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> arguments{simulatorPath, "--port", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // Points into the strings of arguments, which must stay unchanged until execv. Built before
    // the fork, so the child allocates nothing.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    child_ = ::fork();
    if (child_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(output[0]);
        ::close(output[1]);
        return false;
    }
    if (child_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);

    // "listening on 127.0.0.1:PORT\n"
    std::string line;
    const std::int64_t deadline = monotonicNs() + startLimitNs;
    while (line.find('\n') == std::string::npos) {
        const std::int64_t left = deadline - monotonicNs();
        pollfd readable{output[0], POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) break;
        char chunk[256];
        const ssize_t got = ::read(output[0], chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    const std::string prefix = "listening on ";
    const std::size_t at = line.find(prefix);
    const std::size_t end = line.find('\n');
    if (at == std::string::npos || end == std::string::npos) {
        error_ = "no \"listening on\" line from " + std::string(simulatorPath) + ": \"" + line + "\"";
        stop();
        return false;
    }
    address_ = line.substr(at + prefix.size(), end - at - prefix.size());
    return true;
}

void SimulatorProcess::stop() {
    // Also keeps kill from getting -1 or 0, which would signal many processes instead of one.
    if (child_ <= 0) return;
    ::kill(child_, SIGTERM);
    int status = 0;
    // Reaps the child so no zombie stays; a signal only interrupts the wait.
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    child_ = -1;
}

}  // namespace kovrabench
