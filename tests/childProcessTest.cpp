// The child-process launcher that every test and benchmark starts its
// programs with: what a child gets, whatever the parent's own state. A child
// that inherited a descriptor of the library, an ignored SIGPIPE or a blocked
// stop signal would hide the very faults the cases that start it look for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "caseName.h"
#include "childProcess.h"

namespace {

using kovratest::ChildLaunch;
using kovratest::ChildProcess;
using kovratest::ChildStream;

constexpr int childMs = 10000;  // a generous bound: each child is over in milliseconds

// Standard output of a launch that captures it, once the child has ended.
std::string outputOf(ChildLaunch launch, int* exitCode = nullptr) {
    // The launch is taken by value, so forcing the pipe here leaves the caller's own copy as it
    // was, and a test need not set the output itself.
    launch.output = ChildStream::pipe;
    ChildProcess child;
    EXPECT_TRUE(child.start(launch)) << child.startError();
    // Reading comes before waiting. A child that writes more than a pipe holds blocks until
    // someone reads, so a wait placed first could run out its time on a child that is otherwise
    // fine.
    const std::string output = child.readAll(childMs);
    const std::optional<int> status = child.wait(childMs);
    EXPECT_TRUE(status.has_value()) << "the child did not end";
    // -1 covers both a child without a status and one ended by a signal. Exit codes run from 0 to
    // 255, so it can't be mistaken for one.
    if (exitCode != nullptr) *exitCode = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return output;
}

// One "SigXxx:" mask of /proc/<pid>/status as the child's cat reports it.
unsigned long long maskOf(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match at the line's start alone, which makes
        // this a prefix test. For "SigBlk:" the rest is a tab and hexadecimal digits; stoull skips
        // the tab and reads base 16.
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << field << " missing in:\n" << status;
    // With all bits set, a missing field can't pass for an empty mask in the comparisons with
    // zero.
    return ~0ULL;
}

// Signal n sits at bit n - 1 of these masks: SIGINT, 2, gives 0x2 and SIGPIPE, 13 on Linux, gives
// 0x1000. The constant is 64 bits wide because signal numbers go beyond 32.
constexpr unsigned long long bit(int signalNumber) { return 1ULL << (signalNumber - 1); }

TEST(ChildProcessLaunch, EnvironmentIsTheParentsWithTheChangesAndWithoutTheLeftOutVariables) {
    ASSERT_EQ(::setenv("KOVRA_CHILD_TEST_KEPT", "kept", 1), 0);
    ASSERT_EQ(::setenv("KOVRA_CHILD_TEST_DROPPED", "dropped", 1), 0);
    ASSERT_EQ(::setenv("KOVRA_CHILD_TEST_REPLACED", "old", 1), 0);
    ChildLaunch launch;
    // ${X-unset} prints "unset" just for a variable that does not exist, so one passed on empty
    // would show as a difference. ${PATH:+path} prints a fixed word for a non-empty PATH, which
    // keeps the expected text independent of the machine.
    launch.arguments = {"/bin/sh", "-c",
                        "echo \"${KOVRA_CHILD_TEST_KEPT-unset} ${KOVRA_CHILD_TEST_DROPPED-unset} "
                        "${KOVRA_CHILD_TEST_REPLACED-unset} ${KOVRA_CHILD_TEST_ADDED-unset} ${PATH:+path}\""};
    launch.environment = {"KOVRA_CHILD_TEST_REPLACED=new", "KOVRA_CHILD_TEST_ADDED=added"};
    // The pattern ends in a star, so KOVRA_CHILD_TEST_DROPPED goes by its prefix while the KEPT
    // variable does not match.
    launch.withoutVariables = {"KOVRA_CHILD_TEST_DROP*"};
    EXPECT_EQ(outputOf(launch), "kept unset new added path\n");
    ::unsetenv("KOVRA_CHILD_TEST_KEPT");
    ::unsetenv("KOVRA_CHILD_TEST_DROPPED");
    ::unsetenv("KOVRA_CHILD_TEST_REPLACED");
}

TEST(ChildProcessLaunch, NoDescriptorOfTheParentBeyondTheStandardStreams) {
    // Opened without close-on-exec, as a socket of the library might be.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    ChildLaunch launch;
    // After the script, "sh" becomes $0 and the two descriptor numbers become "$@". The closing
    // "echo done" shows that the loop ran to its end; without it, a shell that failed early would
    // look like one with nothing open.
    launch.arguments = {"/bin/sh",
                        "-c",
                        "for fd in \"$@\"; do [ -e /proc/self/fd/$fd ] && echo open $fd; done; echo done",
                        "sh",
                        std::to_string(leaky[0]),
                        std::to_string(leaky[1])};
    // An inherited descriptor 5, for example, would give "open 5\ndone\n".
    EXPECT_EQ(outputOf(launch), "done\n");
    ::close(leaky[0]);
    ::close(leaky[1]);
}

TEST(ChildProcessLaunch, SignalMaskIsEmptyAndTheStopSignalsAreAtTheirDefault) {
    // The parent blocks SIGTERM in this thread and ignores SIGPIPE and SIGINT.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // A new process starts with the mask of the thread that creates it, and exec keeps that mask.
    // Without a reset in the launcher the child would therefore have SIGTERM blocked.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    struct sigaction ignore {
    }, oldPipe{}, oldInt{};
    // Exec resets caught signals to their default but keeps ignored ones ignored, so SIG_IGN is
    // the disposition that can reach the child's program.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &oldPipe), 0);
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &oldInt), 0);

    ChildLaunch launch;
    launch.arguments = {"cat", "/proc/self/status"};
    const std::string status = outputOf(launch);

    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(maskOf(status, "SigBlk"), 0ULL);
    // Just these four signals are looked at, so another one ignored by whatever started the tests
    // does not matter. SIGTERM and SIGHUP are included although this test does not ignore them.
    EXPECT_EQ(maskOf(status, "SigIgn") & (bit(SIGPIPE) | bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP)), 0ULL);
}

// One launch of a shell script. There is no field for standard output, since outputOf always makes
// it a pipe.
struct StreamCase {
    const char* name;
    ChildStream input;
    ChildStream errors;
    const char* script;    // for /bin/sh -c
    const char* expected;  // standard output
};

class ChildProcessStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ChildProcessStreams, AreWhatTheLaunchAsks) {
    ChildLaunch launch;
    launch.arguments = {"/bin/sh", "-c", GetParam().script};
    launch.input = GetParam().input;
    launch.errors = GetParam().errors;
    EXPECT_EQ(outputOf(launch), GetParam().expected);
}

// With the null device as input, cat meets the end of file at once and the script goes on to
// "end". The two error cases run the same script, so the "err" line alone tells whether errors
// joined the output or were dropped.
INSTANTIATE_TEST_SUITE_P(Launches, ChildProcessStreams,
                         ::testing::Values(StreamCase{"inputFromNullDevice", ChildStream::nullDevice,
                                                      ChildStream::inherit, "cat; echo end", "end\n"},
                                           StreamCase{"errorsWithTheOutput", ChildStream::nullDevice,
                                                      ChildStream::withOutput, "echo out; echo err >&2", "out\nerr\n"},
                                           StreamCase{"errorsToNullDevice", ChildStream::nullDevice,
                                                      ChildStream::nullDevice, "echo out; echo err >&2", "out\n"}),
                         kovratest::CaseName{});

TEST(ChildProcessLaunch, InputPipeReachesTheChildAndItsEndEndsIt) {
    ChildLaunch launch;
    launch.arguments = {"cat"};
    launch.input = ChildStream::pipe;
    launch.output = ChildStream::pipe;
    ChildProcess child;
    ASSERT_TRUE(child.start(launch)) << child.startError();
    ASSERT_EQ(::write(child.input(), "line\n", 5), 5);
    // The line has to come back while the input is still open, which shows that data passes before
    // any end of file. The newline sent is not part of what readLine returns.
    EXPECT_EQ(child.readLine(childMs), std::optional<std::string>("line"));
    // cat runs until its input ends, so without this close the wait below would use up its whole
    // time.
    child.closeInput();
    const std::optional<int> status = child.wait(childMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << kovratest::describeWaitStatus(*status);
}

TEST(ChildProcessLaunch, PseudoTerminalIsTheChildsControllingTerminal) {
    ChildLaunch launch;
    // Opening /dev/tty works just for a process with a controlling terminal, which "test -t" does
    // not check. The subshell confines a failed redirection, which could otherwise end the whole
    // script.
    launch.arguments = {"/bin/sh", "-c",
                        "test -t 0 && test -t 1 && test -t 2 && (: </dev/tty) 2>/dev/null && echo tty"};
    launch.pseudoTerminal = true;
    ChildProcess child;
    ASSERT_TRUE(child.start(launch)) << child.startError();
    EXPECT_GE(child.terminal(), 0);
    std::optional<std::string> line = child.readLine(childMs);
    ASSERT_TRUE(line.has_value());
    // A terminal normally turns "\n" into "\r\n" on output, so the line may arrive as "tty\r".
    if (!line->empty() && line->back() == '\r') line->pop_back();  // the terminal's line end
    EXPECT_EQ(*line, "tty");
    EXPECT_TRUE(child.wait(childMs).has_value());
}

TEST(ChildProcessLaunch, AChildThatOutlivesItsObjectIsKilled) {
    pid_t pid = -1;
    {
        ChildProcess child;
        ASSERT_TRUE(child.start({"sleep", "60"}, false));
        pid = child.pid();
        // This must stop the test before the kill below: there a pid of -1 would address all
        // processes that may be signalled, and 0 the test's own process group.
        ASSERT_GT(pid, 0);
    }
    // Reaped by the object: no such process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(ChildProcessLaunch, AProgramThatIsNotThereIsNotStarted) {
    ChildProcess child;
    // The missing program is reported by start itself, not later through an exit status of the
    // child.
    EXPECT_FALSE(child.start({"kovra-no-such-program"}, true));
    EXPECT_NE(child.startError().find("not found"), std::string::npos) << child.startError();
    EXPECT_FALSE(child.running());
}

}  // namespace
