/*
 * Starts a program with posix_spawn, reads its output through a pipe and collects its wait status,
 * with a deadline on each wait. The reading methods share one buffer that fill appends to, so
 * bytes read beyond a line are kept for the next call. A positive pid_ means the child has not
 * been reaped yet, and an output_ of -1 means there is nothing to read. runCommand puts the steps
 * together for commands that run to their end: start, read everything, then wait.
 */
#include "childProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

// Rounds up, so 0.4 ms left gives 1 and not a 0 that would end a wait early. A passed deadline
// gives 0, never a negative number, which poll would take as waiting without end.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Directories can pass the X_OK test too, so the file type is checked as well.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return isExecutableFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "";
    // Put last, so a program found in PATH wins. With PATH unset the list begins with a colon, and
    // the empty entry that results is skipped below.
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

ChildProcess::~ChildProcess() {
    // Destroying the object may block for up to five seconds while the killed child is reaped.
    if (running()) stop(SIGKILL, 5000);
    closeOutput();
}

bool ChildProcess::start(const std::vector<std::string>& arguments, bool captureOutput, bool captureErrors) {
    startError_.clear();
    if (arguments.empty()) {
        startError_ = "no program";
        return false;
    }
    const std::string program = findProgram(arguments[0]);
    if (program.empty()) {
        startError_ = arguments[0] + ": not found";
        return false;
    }
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of other programs the test starts. The copies made by
    // dup2 do not have the flag, so the child's standard streams stay open.
    if (captureOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        startError_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        // Both streams share one pipe, so their text arrives mixed in the order it was written.
        if (captureErrors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    }
    // Nothing of the test's beyond the standard streams: the library's sockets
    // and events must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // The program as found, then the arguments after its name.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    // Starts at 1 because the resolved path already stands in place of arguments[0]. The pointers
    // refer to strings that outlive the spawn call.
    for (std::size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or reading would never see the end of the output
    // after the child exits.
    if (captureOutput) ::close(pipeEnds[1]);
    if (spawned != 0) {
        if (captureOutput) ::close(pipeEnds[0]);
        // posix_spawn returns the error number itself, so errno is not used here.
        startError_ = program + ": " + std::strerror(spawned);
        return false;
    }
    pid_ = pid;
    output_ = captureOutput ? pipeEnds[0] : -1;
    buffered_.clear();
    return true;
}

bool ChildProcess::fill(int timeoutMs) {
    if (output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) {
        // An interrupted read counts as progress although nothing was added; the callers loop and
        // check their deadline again.
        if (n < 0 && errno == EINTR) return true;
        closeOutput();
        return false;
    }
    buffered_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The buffer is searched before any read, so a line already received is returned even with a
    // timeout of 0. From "a\nb" the call returns "a" and keeps "b" for later.
    std::size_t lineEnd = buffered_.find('\n');
    while (lineEnd == std::string::npos && fill(remainingMs(end))) lineEnd = buffered_.find('\n');
    if (lineEnd == std::string::npos) return std::nullopt;
    std::string line = buffered_.substr(0, lineEnd);
    buffered_.erase(0, lineEnd + 1);
    return line;
}

std::string ChildProcess::readAll(int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_ >= 0 && remainingMs(end) > 0) fill(remainingMs(end));
    // Emptying the buffer keeps a later call from returning the same text again.
    return std::exchange(buffered_, std::string());
}

void ChildProcess::closeOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
}

std::optional<int> ChildProcess::wait(int timeoutMs) {
    if (!running()) return std::nullopt;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // waitpid has no timeout, so the child is polled every 5 ms. The poll comes before the
        // deadline check, so a timeout of 0 still looks once.
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno == ECHILD)) {
            // Once reaped, the process id may be reused, so it is forgotten before anyone can
            // signal it.
            pid_ = -1;
            if (ended < 0) return std::nullopt;
            return status;
        }
        if (remainingMs(end) == 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> ChildProcess::stop(int signal, int timeoutMs) {
    if (!running()) return std::nullopt;
    ::kill(pid_, signal);
    if (std::optional<int> status = wait(timeoutMs)) return status;
    // wait also clears pid_ when there was no child left to wait for. Without this check kill
    // would get -1, which signals every process the test may signal.
    if (!running()) return std::nullopt;
    ::kill(pid_, SIGKILL);
    // The killed child still has to be reaped, or it would remain as a zombie.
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
    // Output is read before waiting, because a child that fills the pipe blocks until someone
    // reads. Both steps share one deadline.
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
