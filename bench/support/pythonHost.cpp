#include "pythonHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "monotonicClock.h"

namespace kovrabench {

namespace {

#ifdef KOVRA_SOURCE_DIR
const std::string sourceDir = KOVRA_SOURCE_DIR;
#else
const std::string sourceDir = ".";
#endif
#ifdef KOVRA_LIBRARY_PATH
constexpr const char* libraryPath = KOVRA_LIBRARY_PATH;
#else
constexpr const char* libraryPath = "";
#endif
constexpr int startLimitMs = 30000;
constexpr int runLimitMs = 120000;

}  // namespace

PythonHost::~PythonHost() { stop(); }

bool PythonHost::start(const std::string& python, const std::string& address, int q) {
    stop();
    error_.clear();
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> arguments{python, sourceDir + "/bench/pythonIterator.py", address, std::to_string(q)};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string packagePath = sourceDir + "/python";

    child_ = ::fork();
    if (child_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (child_ == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::setenv("PYTHONPATH", packagePath.c_str(), 1);
        ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
        if (libraryPath[0] != '\0') ::setenv("KOVRA_LIBRARY", libraryPath, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];

    std::string line;
    if (!readLine(line, startLimitMs) || line.rfind("ready", 0) != 0) {
        error_ = "no \"ready\" line from " + python + ": \"" + line + "\"";
        stop();
        return false;
    }
    numpy_ = line.find("numpy=1") != std::string::npos;
    return true;
}

bool PythonHost::run(int frames, double& perSecond, int& received) {
    const std::string request = std::to_string(frames) + "\n";
    if (::write(toChild_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        error_ = "the Python host does not take requests";
        return false;
    }
    std::string line;
    if (!readLine(line, runLimitMs) || std::sscanf(line.c_str(), "%lf %d", &perSecond, &received) != 2) {
        error_ = "no rate from the Python host: \"" + line + "\"";
        return false;
    }
    return perSecond > 0.0;
}

bool PythonHost::readLine(std::string& line, int limitMs) {
    const std::int64_t deadline = monotonicNs() + std::int64_t{limitMs} * 1'000'000;
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
        const std::int64_t left = deadline - monotonicNs();
        pollfd readable{fromChild_, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) {
            line = pending_;
            return false;
        }
        char chunk[256];
        const ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
        if (got <= 0) {
            line = pending_;
            return false;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
    line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return true;
}

void PythonHost::stop() {
    if (toChild_ >= 0) ::close(toChild_);  // the end of its input ends the script
    toChild_ = -1;
    if (child_ > 0) {
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
        child_ = -1;
    }
    if (fromChild_ >= 0) ::close(fromChild_);
    fromChild_ = -1;
    pending_.clear();
}

}  // namespace kovrabench
