#pragma once
// A program run as a child process of the test, for cases that need the
// instrument outside the test's own process (its descriptors and threads must
// not count as the library's) or the system's network tools. The child gets
// the standard streams and no other descriptor of the test; every wait for it
// is bounded, and a child still running when the object goes is killed.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kovratest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // arguments[0] is found with findProgram. With captureOutput its standard output
    // (and standard error with captureErrors as well) comes to readLine and
    // readAll. false, with startError(), when it could not be started.
    bool start(const std::vector<std::string>& arguments, bool captureOutput, bool captureErrors = false);
    const std::string& startError() const { return startError_; }
    bool running() const { return pid_ > 0; }

    // The next line of its output without the line feed; nullopt when none came
    // within timeoutMs or the output ended first.
    std::optional<std::string> readLine(int timeoutMs);
    // Everything it writes until its output ends, at most for timeoutMs.
    std::string readAll(int timeoutMs);
    // Stops reading its output; later writes of the child find no reader.
    void closeOutput();

    // The wait status (as waitpid gives it) once it has ended; nullopt when it
    // has not ended within timeoutMs.
    std::optional<int> wait(int timeoutMs);
    // Sends signal, then waits up to timeoutMs; a child that has not ended by
    // then is killed. The wait status, or nullopt when it had to be killed.
    std::optional<int> stop(int signal, int timeoutMs);

private:
    bool fill(int timeoutMs);  // one bounded read of the output; false when nothing more came

    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::string startError_;
};

// The exit code of a command run to its end (bounded by timeoutMs), with its
// standard output and error; -1 when it could not be run, was killed, or did
// not end in time.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};
CommandResult runCommand(const std::vector<std::string>& arguments, int timeoutMs = 10000);

// The path of program: itself when it holds a slash, else the first
// executable of that name in PATH or, for the system tools, /usr/sbin and
// /sbin (which a non-login PATH may lack). Empty when there is none.
std::string findProgram(const std::string& program);

// "(exit code N)" or "(signal N)" for messages about a wait status.
std::string describeWaitStatus(int status);

}  // namespace kovratest
