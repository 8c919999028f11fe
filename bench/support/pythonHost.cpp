/*
 * Drives a Python child process through its pipes: start() launches it and waits for its ready
 * line, each run() writes a frame count and reads back one line of results, and stop() ends it.
 * Requests and replies go strictly in turn, so run() needs a successful start() first.
 */
#include "pythonHost.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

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
    // Ends an earlier child first, so the object can be started again.
    stop();
    error_.clear();
    kovratest::ChildLaunch launch;
    launch.arguments = {python, sourceDir + "/bench/pythonIterator.py", address, std::to_string(q)};
    launch.environment = {"PYTHONPATH=" + sourceDir + "/python", "PYTHONDONTWRITEBYTECODE=1"};
    if (libraryPath[0] != '\0') launch.environment.push_back(std::string("KOVRA_LIBRARY=") + libraryPath);
    launch.input = kovratest::ChildStream::pipe;
    launch.output = kovratest::ChildStream::pipe;
    if (!child_.start(launch)) {
        error_ = child_.startError();
        return false;
    }
    const std::optional<std::string> line = child_.readLine(startLimitMs);
    // The line must begin with "ready"; the rest of it may carry "numpy=1", which is read below.
    if (!line || line->rfind("ready", 0) != 0) {
        error_ = "no \"ready\" line from " + python + ": \"" + line.value_or("") + "\"";
        stop();
        return false;
    }
    numpy_ = line->find("numpy=1") != std::string::npos;
    return true;
}

bool PythonHost::run(int frames, double& perSecond, int& received) {
    const std::string request = std::to_string(frames) + "\n";
    // A partial write counts as a failure, since the script would wait for the rest of the line.
    if (child_.input() < 0 ||
        ::write(child_.input(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        error_ = "the Python host does not take requests";
        return false;
    }
    const std::optional<std::string> line = child_.readLine(runLimitMs);
    // Both values must parse: "850.5 200" gives a rate of 850.5 and 200 received, while "850.5"
    // alone fails.
    if (!line || std::sscanf(line->c_str(), "%lf %d", &perSecond, &received) != 2) {
        error_ = "no rate from the Python host: \"" + line.value_or("") + "\"";
        return false;
    }
    return perSecond > 0.0;
}

void PythonHost::stop() {
    child_.closeInput();  // the end of its input ends the script
    // The child gets up to two minutes to finish by itself before it is killed.
    if (child_.running() && !child_.wait(runLimitMs)) child_.stop(SIGKILL, 5000);
    child_.closeOutput();
}

}  // namespace kovrabench
