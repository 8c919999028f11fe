/*
 * Starts programs as child processes, moves their input and output through pipes or a
 * pseudo-terminal, and collects their wait status. start() prepares descriptors, arguments and
 * environment, forks, and keeps the parent's ends, while the child arranges its signals and
 * streams and executes the program. Reads go through fill() into buffered_, from which readLine()
 * and readAll() take. A positive pid_ means a child not yet reaped; wait() is the one place that
 * clears it, so stop(), a restart and destruction all pass through it.
 */
#include "childProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace kovratest {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left counts as 1 and a poll still sleeps instead of spinning. The floor of
// 0 matters too: poll takes a negative number as no limit.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// access alone is not enough, as X_OK also holds for a directory that may be searched.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return isExecutableFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "";
    // These come last, so a directory of PATH wins. With PATH unset the text starts with a colon,
    // and the empty entry is skipped below.
    directories += ":/usr/sbin:/sbin";
    std::istringstream list(directories);
    for (std::string directory; std::getline(list, directory, ':');) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

std::string describeWaitStatus(int status) {
    if (WIFEXITED(status)) return "(exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status)) return "(signal " + std::to_string(WTERMSIG(status)) + ")";
    return "(status " + std::to_string(status) + ")";
}

// Drops the parent's entries that either list names, then appends changes unfiltered, so a
// variable in both lists ends up set. With A=0 in the parent and A=1 in changes, just A=1 remains;
// the pattern LC_* drops LC_ALL, LC does not.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes,
                                          const std::vector<std::string>& withoutVariables) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    auto leftOut = [&](const std::string& name) {
        for (const std::string& pattern : withoutVariables) {
            if (!pattern.empty() && pattern.back() == '*') {
                if (name.starts_with(pattern.substr(0, pattern.size() - 1))) return true;
            } else if (name == pattern) {
                return true;
            }
        }
        for (const std::string& change : changes)
            if (nameOf(change) == name) return true;
        return false;
    };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!leftOut(nameOf(text))) result.push_back(text);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

namespace {

// The pointers lead into texts, which must stay alive and unchanged until the exec; execve stops
// at the null.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Descriptors made for one start; whatever start() does not hand to the
// object is closed when it returns.
struct Ends {
    Ends() = default;
    ~Ends() {
        for (int fd : owned)
            if (fd >= 0) ::close(fd);
    }
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;
    int keep(int fd) {
        owned.push_back(fd);
        return fd;
    }
    int release(int fd) {
        for (int& owner : owned)
            if (owner == fd) owner = -1;
        return fd;
    }
    std::vector<int> owned;
};

// Makes target of the child refer to source (-1: leave it as inherited).
void placeInChild(int source, int target) {
    if (source < 0) return;
    if (source == target) {
        ::fcntl(target, F_SETFD, 0);  // keep it open across the exec
    } else if (::dup2(source, target) < 0) {
        ::_exit(127);
    }
}

// The child's side of the fork: the parent may have threads, so only
// async-signal-safe calls until the exec.
[[noreturn]] void becomeChild(const char* path, char* const* argv, char* const* envp, int in, int out, int err,
                              int terminal, bool traced) {
    // The signal mask survives fork and exec: a SIGTERM blocked in the parent would stay blocked
    // in the program, and stop(SIGTERM) could end in SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exec resets handlers by itself but keeps ignored signals ignored, so a parent's ignored
    // SIGPIPE would be passed on.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &byDefault, nullptr);
    if (terminal >= 0) {
        // Its own session, the terminal as its controlling terminal and as 0, 1, 2.
        if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) < 0) ::_exit(127);
        in = out = err = terminal;
    }
    // The streams are placed before the closing below, which takes every descriptor above 2, the
    // sources among them.
    placeInChild(in, STDIN_FILENO);
    placeInChild(out, STDOUT_FILENO);
    placeInChild(err, STDERR_FILENO);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(127);
    ::execve(path, argv, envp);
    ::_exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (running()) stop(SIGKILL, 5000);
    closeAll();
}

void ChildProcess::closeAll() {
    closeInput();
    closeOutput();
    for (int* fd : {&errors_, &terminal_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool ChildProcess::start(const std::vector<std::string>& arguments, bool captureOutput, bool captureErrors) {
    ChildLaunch launch;
    launch.arguments = arguments;
    if (captureOutput) {
        launch.output = ChildStream::pipe;
        if (captureErrors) launch.errors = ChildStream::withOutput;
    }
    return start(launch);
}

// True means that the fork worked, not that the program runs: when the setup in the child or the
// exec fails, the child ends with exit code 127, which wait() reports later.
bool ChildProcess::start(const ChildLaunch& launch) {
    startError_.clear();
    if (running()) stop(SIGKILL, 5000);
    closeAll();
    buffered_.clear();
    if (launch.arguments.empty()) {
        startError_ = "no program";
        return false;
    }
    // Looked up with the parent's PATH, not one in launch.environment. A missing program thus is a
    // start error instead of exit code 127.
    const std::string program = findProgram(launch.arguments[0]);
    if (program.empty()) {
        startError_ = launch.arguments[0] + ": not found";
        return false;
    }

    // Everything the child needs is made before the fork.
    Ends ends;
    // Reads errno, so it has to be called directly after the call that failed.
    auto failed = [&](const char* what) {
        startError_ = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    int nullDevice = -1;
    auto nullFor = [&](int flags) {
        if (nullDevice < 0) nullDevice = ends.keep(::open("/dev/null", flags | O_CLOEXEC));
        return nullDevice;
    };
    int in = -1, out = -1, err = -1, terminal = -1;
    int parentInput = -1, parentOutput = -1, parentErrors = -1;
    if (launch.pseudoTerminal) {
        int master = -1;
        if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return failed("openpty");
        ends.keep(master);
        ends.keep(terminal);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        parentOutput = master;
        // A duplicate of the master, so closeInput() and closeOutput() each close a descriptor of
        // their own.
        parentInput = ends.keep(::fcntl(master, F_DUPFD_CLOEXEC, 0));
        if (parentInput < 0) return failed("dup");
    } else {
        int pipeEnds[2];
        switch (launch.input) {
            case ChildStream::nullDevice:
                in = nullFor(O_RDWR);
                if (in < 0) return failed("/dev/null");
                break;
            case ChildStream::pipe:
                if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return failed("pipe");
                in = ends.keep(pipeEnds[0]);
                parentInput = ends.keep(pipeEnds[1]);
                break;
            default: break;
        }
        switch (launch.output) {
            case ChildStream::nullDevice:
                out = nullFor(O_RDWR);
                if (out < 0) return failed("/dev/null");
                break;
            case ChildStream::pipe:
                if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return failed("pipe");
                parentOutput = ends.keep(pipeEnds[0]);
                out = ends.keep(pipeEnds[1]);
                break;
            // Not put in ends: the descriptor stays the caller's to close.
            case ChildStream::descriptor: out = launch.outputDescriptor; break;
            default: break;
        }
        switch (launch.errors) {
            case ChildStream::nullDevice:
                err = nullFor(O_RDWR);
                if (err < 0) return failed("/dev/null");
                break;
            case ChildStream::pipe:
                if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return failed("pipe");
                parentErrors = ends.keep(pipeEnds[0]);
                err = ends.keep(pipeEnds[1]);
                break;
            // Needs out to be settled, which is why the output is handled before the errors.
            case ChildStream::withOutput: err = out; break;
            case ChildStream::descriptor: err = launch.errorsDescriptor; break;
            default: break;
        }
    }
    std::vector<std::string> arguments = launch.arguments;
    arguments[0] = program;
    std::vector<std::string> environment = childEnvironment(launch.environment, launch.withoutVariables);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    const pid_t pid = ::fork();
    if (pid < 0) return failed("fork");
    if (pid == 0) becomeChild(argv[0], argv.data(), envp.data(), in, out, err, terminal, launch.traced);

    pid_ = pid;

    // What is released here belongs to the object from now on; the child's pipe ends close with
    // ends on return. Were the output's writing end kept here, reads would never see the end of
    // file.
    input_ = parentInput >= 0 ? ends.release(parentInput) : -1;
    output_ = parentOutput >= 0 ? ends.release(parentOutput) : -1;
    errors_ = parentErrors >= 0 ? ends.release(parentErrors) : -1;
    terminal_ = terminal >= 0 ? ends.release(terminal) : -1;
    return true;
}

void ChildProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// Without a child pid_ is -1, and kill with -1 would signal every process the caller may signal.
void ChildProcess::signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

// Appends one read to buffered_. Callers tell the reasons for false apart by output_: after a wait
// that ran out it is still open, after the end of the output or a read error it is -1.
bool ChildProcess::fill(int timeoutMs) {
    if (output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        closeOutput();
        return false;
    }
    buffered_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// With ab, a line feed and cd buffered, it returns ab and keeps cd. Text without its line feed is
// not returned but stays buffered for a later readLine() or readAll().
std::optional<std::string> ChildProcess::readLine(int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t lineEnd = buffered_.find('\n');
    while (lineEnd == std::string::npos && fill(remainingMs(end))) lineEnd = buffered_.find('\n');
    if (lineEnd == std::string::npos) return std::nullopt;
    std::string line = buffered_.substr(0, lineEnd);
    buffered_.erase(0, lineEnd + 1);
    return line;
}

// Starts with what readLine() left over. The loop goes by output_, not by fill()'s result, which
// is also false when a wait was interrupted. A grandchild that inherited the writing end keeps the
// output from ending, so this may last until the limit.
std::string ChildProcess::readAll(int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_ >= 0 && remainingMs(end) > 0) fill(remainingMs(end));
    return std::exchange(buffered_, std::string());
}

void ChildProcess::closeOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
}

// Gives the status once: the child is reaped with it, and pid_ is cleared because the system may
// reuse the number. waitpid has no time limit, hence the look every 5 ms.
std::optional<int> ChildProcess::wait(int timeoutMs) {
    if (!running()) return std::nullopt;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ && WIFSTOPPED(status)) {
            // A traced child goes on with the signal it stopped for, as under
            // a debugger; the stop at its exec (SIGTRAP) is not passed on.
            const int stoppedBy = WSTOPSIG(status);
            ::ptrace(PTRACE_CONT, pid_, nullptr, stoppedBy == SIGTRAP ? 0 : stoppedBy);
            continue;
        }
        // With ECHILD there is no such child left to wait for, so its status stays unknown.
        if (ended == pid_ || (ended < 0 && errno == ECHILD)) {
            pid_ = -1;
            if (ended < 0) return std::nullopt;
            return status;
        }
        // Tested after the look, so a limit of 0 still looks once.
        if (remainingMs(end) == 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> ChildProcess::stop(int signal, int timeoutMs) {
    if (!running()) return std::nullopt;
    ::kill(pid_, signal);
    if (std::optional<int> status = wait(timeoutMs)) return status;
    // wait() may have found the child gone without a status and set pid_ to -1, which must not
    // reach the kill below.
    if (!running()) return std::nullopt;
    ::kill(pid_, SIGKILL);
    // Reaps the killed child; its status is dropped so that nullopt can stand for a forced end.
    wait(5000);
    return std::nullopt;
}

CommandResult runCommand(const std::vector<std::string>& arguments, int timeoutMs) {
    CommandResult result;
    ChildProcess child;
    if (!child.start(arguments, true, true)) {
        result.output = child.startError();
        return result;
    }
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reading comes before waiting, because a child that fills the pipe blocks until someone
    // reads. Both share one limit: of 10000 ms, output that ends after 9000 leaves wait() 1000.
    result.output = child.readAll(timeoutMs);
    const std::optional<int> status = child.wait(remainingMs(end));
    if (!status) {
        child.stop(SIGKILL, 1000);
        result.output += " (did not end within " + std::to_string(timeoutMs) + " ms)";
        return result;
    }
    result.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    if (!WIFEXITED(*status)) result.output += " " + describeWaitStatus(*status);
    return result;
}

}  // namespace kovratest
