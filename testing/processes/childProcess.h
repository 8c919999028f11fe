#pragma once
// A program run as a child process of a test or a benchmark: the simulator
// program, the console tool, the test program itself in a child mode, or the
// system's network tools. One launcher for all of them, so that every child
// starts the same way: with the standard streams the launch asks for and no
// other descriptor of the parent (the library's sockets and events must not
// live on in it), an empty signal mask and the stop signals at their default
// whatever the parent has, and the parent's environment with the launch's
// changes. Every wait for it is bounded, and a child still running when the
// object goes is killed.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kovratest {

// What one of the child's standard streams is.
enum class ChildStream {
    inherit,     // the parent's
    nullDevice,  // /dev/null
    pipe,        // a pipe whose other end the parent holds (input(), output(), errors())
    withOutput,  // standard error only: the same pipe as standard output
    descriptor,  // a descriptor the caller holds (ChildLaunch::...Descriptor)
};

struct ChildLaunch {
    // arguments[0] is found with findProgram.
    std::vector<std::string> arguments;
    // "NAME=value" entries that replace or add to the parent's environment,
    // and names ("NAME") or prefixes ("PREFIX*") of variables left out.
    std::vector<std::string> environment;
    std::vector<std::string> withoutVariables;
    ChildStream input = ChildStream::inherit;
    ChildStream output = ChildStream::inherit;
    ChildStream errors = ChildStream::inherit;
    int outputDescriptor = -1;  // for ChildStream::descriptor
    int errorsDescriptor = -1;
    // All three streams on a new pseudo-terminal, which is the controlling
    // terminal of a session of the child's own; the streams above are then
    // not used. The parent reads and writes the terminal through output() and
    // input(), and keeps its child side open (terminal()) to look at its modes.
    bool pseudoTerminal = false;
    // The parent traces the child as a debugger would: the child stops at its
    // exec and at every signal, and wait() lets it go on with that signal.
    bool traced = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // false, with startError(), when it could not be started.
    bool start(const ChildLaunch& launch);
    // The common case: standard output (and with captureErrors standard error
    // as well) on one pipe that readLine and readAll read.
    bool start(const std::vector<std::string>& arguments, bool captureOutput, bool captureErrors = false);
    const std::string& startError() const { return startError_; }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The parent's ends: the child's standard input, its standard output (or
    // the pseudo-terminal), its standard error, and the terminal's child side;
    // -1 when there is none.
    int input() const { return input_; }
    int output() const { return output_; }
    int errors() const { return errors_; }
    int terminal() const { return terminal_; }
    void closeInput();

    // The next line of its output without the line feed; nullopt when none came
    // within timeoutMs or the output ended first.
    std::optional<std::string> readLine(int timeoutMs);
    // Everything it writes until its output ends, at most for timeoutMs.
    std::string readAll(int timeoutMs);
    // Stops reading its output; later writes of the child find no reader.
    void closeOutput();

    // The wait status (as waitpid gives it) once it has ended; nullopt when it
    // has not ended within timeoutMs (0: a look without waiting).
    std::optional<int> wait(int timeoutMs);
    // Sends signal, then waits up to timeoutMs; a child that has not ended by
    // then is killed. The wait status, or nullopt when it had to be killed.
    std::optional<int> stop(int signal, int timeoutMs);
    // Sends signal and returns at once.
    void signal(int number) const;

private:
    bool fill(int timeoutMs);  // one bounded read of the output; false when nothing more came
    void closeAll();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    int terminal_ = -1;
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

// The parent's environment with the launch's changes, as "NAME=value" entries.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes,
                                          const std::vector<std::string>& withoutVariables);

// "(exit code N)" or "(signal N)" for messages about a wait status.
std::string describeWaitStatus(int status);

}  // namespace kovratest
