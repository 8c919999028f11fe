// The socket layer against real loopback sockets: results, readiness, waits,
// the handle-0 rule and the faults a host must never see (SIGPIPE, hangs,
// leaked or inherited descriptors).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "caseName.h"
#include "platform/event.h"
#include "transport/wil.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Kept in host byte order. wilConnectSocket takes it as it stands, while the code here that fills
// a sockaddr_in itself has to pass it through htonl first.
constexpr std::uint32_t loopback = 0x7F000001;  // 127.0.0.1

// Uses the steady clock, so a change of the system time cannot distort a measurement. The cast
// drops the fraction: 299.9 ms counts as 299 and fails a lower bound of 300.
long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Takes the variable by reference and leaves -1 in it, so a second call does nothing. Without
// that, a test that closes early and a TearDown that closes again could hit a number the system
// has since given to another descriptor.
void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

// A TCP socket bound to 127.0.0.1 on an ephemeral port. Listening, it accepts
// the connections under test; bound only, its port refuses every connect and
// cannot be taken by anyone else meanwhile.
class LoopbackListener {
public:
    // A constructor cannot use the ASSERT macros, so a failure leaves descriptor -1 and port 0 for
    // valid() to report. Each test has to assert valid() before it uses the port.
    explicit LoopbackListener(bool listening = true, int backlog = 16) {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopback);
        socklen_t length = sizeof address;
        // The chain stops at the first call that fails. The port in address is still zero here,
        // which makes bind pick a free one; getsockname then writes the chosen port back into
        // address.
        if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(descriptor_, backlog) != 0) ||
            ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            closeDescriptor(descriptor_);
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { closeDescriptor(descriptor_); }
    // A copy would own the same descriptor and close it a second time.
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool valid() const { return descriptor_ >= 0 && port_ != 0; }
    std::uint16_t port() const { return port_; }
    // Whether a connection is waiting to be accepted.
    bool pending() const {
        // With a zero timeout poll only looks. Nothing is accepted, so a connection found here
        // stays in the queue for acceptPeer.
        pollfd descriptor{descriptor_, POLLIN, 0};
        return ::poll(&descriptor, 1, 0) == 1;
    }
    // The next connection, or -1 when none arrives within timeoutMs.
    int acceptPeer(int timeoutMs = 5000) const {
        // The listener is a blocking socket, so accept4 without this poll would hang the test when
        // no connection comes. The caller owns the descriptor it gets.
        pollfd descriptor{descriptor_, POLLIN, 0};
        if (::poll(&descriptor, 1, timeoutMs) != 1) return -1;
        return ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
};

// Closes a socket so that its peer gets a reset instead of an orderly end.
void resetAndClose(int& descriptor) {
    // Linger switched on with a time of zero makes close drop the connection with a reset instead
    // of the usual end of stream.
    linger abortive{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    closeDescriptor(descriptor);
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
// MSG_NOSIGNAL turns a broken connection into a failed check instead of a signal that ends the
// whole test process.
void sendRaw(int descriptor, const std::string& bytes, int flags = 0) {
    ASSERT_EQ(::send(descriptor, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Fills the socket's send path until the non-reading peer takes no more.
void fillSendPath(int descriptor) {
    std::vector<char> block(64 * 1024, 'x');
    // A send that does not wait may take only part of a block, so the path counts as full only
    // when a send fails. The limit of 100000 rounds, about 6.5 GB, ends the loop if the peer is
    // reading after all.
    for (int round = 0; round < 100000; ++round) {
        if (::send(descriptor, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            // Only "would block" means full. Any other error means the connection broke, and the
            // test built on a full path would prove nothing.
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
            return;
        }
    }
    FAIL() << "the send path never filled";
}

// Counts the entries of /proc/self/fd, skipping "." and "..", and gives -1 when the directory
// cannot be opened. Reading the directory needs a descriptor of its own, which shows up in the
// list and is taken off again.
int openDescriptorCount() {
    int count = 0;
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    while (dirent* entry = ::readdir(directory))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(directory);
    return count - 1;  // the directory's own descriptor
}

// Reading the descriptor flags changes nothing and fails only when the number is not open, so this
// is usable on descriptors the test does not own.
bool descriptorOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

// One connected pair over loopback: client through the socket layer, peer the
// accepted end that plays the instrument.
class ConnectedPair : public ::testing::Test {
protected:
    // When an ASSERT fails here, googletest skips the test body but still runs TearDown. The
    // members start at -1, so whatever was not opened yet is not closed.
    void SetUp() override {
        ASSERT_TRUE(listener.valid());
        client = kovra::wilOpenTcpSocket();
        ASSERT_GT(client, 0);
        // The connect can finish before anyone accepts, because the system completes the handshake
        // for a listening socket. That is why one thread can connect first and accept afterwards.
        ASSERT_EQ(kovra::wilConnectSocket(client, loopback, listener.port()), 1);
        peer = listener.acceptPeer();
        ASSERT_GE(peer, 0);
    }
    // Closes directly and not through the layer. A test that has already closed client by another
    // way must set it to -1, or this would close a number that may belong to something else by
    // then.
    void TearDown() override {
        closeDescriptor(client);
        closeDescriptor(peer);
    }
    // Waits (bounded) until the client has something to read.
    void awaitInput() { ASSERT_EQ(kovra::wilWaitReadable(client, 5000, nullptr), 1); }

    LoopbackListener listener;
    int client = -1;
    int peer = -1;
};

TEST(WilOpenTcpSocket, IsAboveTheStandardStreamsBlockingAndCloseOnExec) {
    int socket = kovra::wilOpenTcpSocket();
    // Above 2 means clear of standard input, output and error; 0 in particular is not accepted as
    // a socket by the layer's calls.
    ASSERT_GT(socket, 2);
    const int descriptorFlags = ::fcntl(socket, F_GETFD);
    ASSERT_NE(descriptorFlags, -1);
    // Close-on-exec belongs to the descriptor and is read with F_GETFD; blocking mode belongs to
    // the open socket and is read with F_GETFL.
    EXPECT_NE(descriptorFlags & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    closeDescriptor(socket);
}

TEST(WilOpenTcpSocket, NeverHandsOutZeroWhenStandardInputIsClosed) {
    // Keeps a copy of standard input at 3 or above, so that 0 can be freed for the test and put
    // back afterwards.
    const int savedInput = ::fcntl(0, F_DUPFD_CLOEXEC, 3);  // -1 when it is closed already
    if (savedInput >= 0) {
        ASSERT_EQ(::close(0), 0);
    }
    // The system hands out the lowest free number, so with 0 closed a plain socket call would
    // return 0. The layer has to move the socket above 2 and give 0 back.
    int socket = kovra::wilOpenTcpSocket();
    // Looked up before standard input is restored, since dup2 occupies 0 again and would hide the
    // answer.
    const bool zeroStillFree = !descriptorOpen(0);
    if (savedInput >= 0) {
        ASSERT_EQ(::dup2(savedInput, 0), 0);
        ::close(savedInput);
    }

    // The checks wait until standard input is back, so a failing one does not affect the state the
    // next tests start from.
    EXPECT_GT(socket, 2);
    EXPECT_TRUE(zeroStillFree) << "the socket's first descriptor was left open on 0";
    if (socket > 0) {
        EXPECT_NE(::fcntl(socket, F_GETFD) & FD_CLOEXEC, 0);
    }
    closeDescriptor(socket);
}

TEST(WilConnectSocket, RefusedPortGivesWinsockRefusedAndTheSystemText) {
    LoopbackListener boundOnly(false);
    ASSERT_TRUE(boundOnly.valid());
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);

    // A failed connect returns the Winsock number negated, while wilLastError gives the same
    // number positive. wilErrorText takes the positive form.
    EXPECT_EQ(kovra::wilConnectSocket(socket, loopback, boundOnly.port()), -10061);
    EXPECT_EQ(kovra::wilLastError(), 10061);
    char text[256];
    const int length = kovra::wilErrorText(10061, text, sizeof text);
    EXPECT_STREQ(text, std::strerror(ECONNREFUSED));
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    closeDescriptor(socket);
}

TEST(WilConnectSocket, AddressZeroFailsWithoutConnecting) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.valid());
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);

    // wilDottedToAddress gives 0 for text it refuses, so a mistyped address ends up here. Linux
    // itself would take address 0 as the local host and connect to it, which is why the layer has
    // to stop it first.
    EXPECT_EQ(kovra::wilConnectSocket(socket, 0, listener.port()), -10049);
    EXPECT_EQ(kovra::wilLastError(), 10049);
    // The socket was never handed to connect: it still connects normally.
    EXPECT_EQ(kovra::wilConnectSocket(socket, loopback, listener.port()), 1);
    closeDescriptor(socket);
}

TEST(WilConnectSocket, ConnectedSocketIsBackInBlockingMode) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.valid());
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);
    ASSERT_EQ(kovra::wilConnectSocket(socket, loopback, listener.port()), 1);
    EXPECT_EQ(::fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    closeDescriptor(socket);
}

TEST(WilConnectSocket, CancelAlreadySetEndsItBeforeConnecting) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.valid());
    kovra::platform::Event cancel;
    ASSERT_TRUE(cancel.valid());
    cancel.set();
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);

    EXPECT_EQ(kovra::wilConnectSocket(socket, loopback, listener.port(), &cancel), -10004);
    EXPECT_EQ(kovra::wilLastError(), 10004);
    // On loopback the system would complete a handshake without any accept, so an empty queue
    // shows that no connection was made.
    EXPECT_FALSE(listener.pending());
    closeDescriptor(socket);
}

TEST(WilConnectSocket, CancelEndsAConnectThatHangs) {
    // A listener whose accept queue is full drops further SYNs: the next
    // connect hangs in the handshake until it is cancelled.
    LoopbackListener listener(true, 0);
    ASSERT_TRUE(listener.valid());
    std::vector<int> fillers;
    // Even a backlog of 0 lets Linux queue a connection, so several fillers are used to be sure
    // the queue is full. They are non-blocking because those that find no room would otherwise
    // hang right here; their results do not matter.
    for (int index = 0; index < 4; ++index) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(filler, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(listener.port());
        address.sin_addr.s_addr = htonl(loopback);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    // Gives the fillers' handshakes time to settle, so that the queue is full before the connect
    // under test starts.
    std::this_thread::sleep_for(200ms);

    kovra::platform::Event cancel;
    ASSERT_TRUE(cancel.valid());
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);
    // Sets the event while the main thread is inside wilConnectSocket. The event is only captured
    // by reference, so the thread is joined before the event goes out of scope.
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel.set();
    });
    const auto start = Clock::now();
    const int result = kovra::wilConnectSocket(socket, loopback, listener.port(), &cancel);
    const long long took = elapsedMs(start);
    canceller.join();

    EXPECT_EQ(result, -10004);
    EXPECT_EQ(kovra::wilLastError(), 10004);
    // The clock starts after the thread does, so part of its 300 ms may already be over; the bound
    // of 250 allows for that. It still shows that the connect was really hanging and did not fail
    // at once.
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 5000);
    closeDescriptor(socket);
    for (int& filler : fillers) closeDescriptor(filler);
}

TEST_F(ConnectedPair, ReceiveWithNothingWaitingReturnsZeroAtOnce) {
    char buffer[16];
    const auto start = Clock::now();
    // The socket is in blocking mode, so a plain recv would wait here. The layer answers 0 for
    // "nothing yet" and keeps -1 for a connection that has ended.
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), 0);
    EXPECT_EQ(kovra::wilPeekReceive(client, buffer, sizeof buffer), 0);
    EXPECT_LT(elapsedMs(start), 1000);
}

TEST_F(ConnectedPair, ReceiveMovesAtMostSizeBytesAndKeepsTheRest) {
    sendRaw(peer, "hello world");
    awaitInput();
    char buffer[16] = {};
    // Eleven bytes are queued: the first call takes 5, the second has room for 16 but gets the 6
    // that are left, and the third finds none.
    ASSERT_EQ(kovra::wilReceive(client, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ASSERT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), " world");
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), 0);
}

TEST_F(ConnectedPair, PeekLeavesTheBytesQueued) {
    sendRaw(peer, "ready");
    awaitInput();
    char peeked[16] = {};
    char read[16] = {};
    ASSERT_EQ(kovra::wilPeekReceive(client, peeked, sizeof peeked), 5);
    // The second peek must see the same 5 bytes; had the first one consumed them, this would
    // return 0.
    ASSERT_EQ(kovra::wilPeekReceive(client, peeked, sizeof peeked), 5);
    ASSERT_EQ(kovra::wilReceive(client, read, sizeof read), 5);
    EXPECT_EQ(std::string(peeked, 5), "ready");
    EXPECT_EQ(std::string(read, 5), "ready");
}

TEST_F(ConnectedPair, PeerCloseGivesTheDataThenEofWithoutSystemError) {
    sendRaw(peer, "OK\r\n");
    closeDescriptor(peer);
    awaitInput();
    char buffer[16];
    // Data that arrived before the close comes first; the end is reported only once the queue is
    // empty.
    ASSERT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), 4);

    // A stale error of an earlier failure must not stay behind.
    ASSERT_EQ(kovra::wilConnectSocket(client, 0, 1), -10049);
    // The connect to address 0 above is refused before it touches the connection and leaves 10049
    // behind. Reading 0 after the peek therefore proves that the peek cleared the error itself.
    // The receive is checked the same way below.
    EXPECT_EQ(kovra::wilPeekReceive(client, buffer, sizeof buffer), -1);
    EXPECT_EQ(kovra::wilLastError(), 0);
    ASSERT_EQ(kovra::wilConnectSocket(client, 0, 1), -10049);
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
    EXPECT_EQ(kovra::wilLastError(), 0);
}

TEST_F(ConnectedPair, PeerResetGivesEofWithTheResetError) {
    resetAndClose(peer);
    awaitInput();
    char buffer[16];
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
    // An orderly end and a reset both return -1; only the last error tells them apart, 0 for the
    // first and 10054 for the second.
    EXPECT_EQ(kovra::wilLastError(), 10054);
    // What is left of the connection still reads as closed.
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
}

TEST_F(ConnectedPair, ReceiveOnASocketThatCannotBeWrittenGivesEof) {
    // The peer reads nothing, so the client's send path fills up; the bytes the
    // peer sent are waiting, but the connection no longer takes commands.
    fillSendPath(client);
    sendRaw(peer, "data");
    awaitInput();
    char buffer[16];
    // Four bytes are waiting, yet the result is -1. The last error stays 0 because no system call
    // failed: the socket just cannot be written.
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
    EXPECT_EQ(kovra::wilLastError(), 0);
}

TEST_F(ConnectedPair, UrgentByteDoesNotStallTheStream) {
    sendRaw(peer, "ab");
    // The urgent byte travels outside the normal stream, and a normal read does not deliver it. It
    // does mark a place in the stream, where a read can stop short.
    sendRaw(peer, "U", MSG_OOB);
    sendRaw(peer, "cd");
    std::string received;
    // The text may come in pieces such as "ab" and "cd", so the loop collects until it has 4
    // bytes. A result of 0 means wait and try again; 20 tries of up to 100 ms keep a stalled
    // stream from hanging the test.
    for (int attempt = 0; attempt < 20 && received.size() < 4; ++attempt) {
        char buffer[16];
        const int got = kovra::wilReceive(client, buffer, sizeof buffer);
        ASSERT_GE(got, 0);
        received.append(buffer, static_cast<std::size_t>(got));
        if (got == 0) kovra::wilWaitReadable(client, 100, nullptr);
    }
    EXPECT_EQ(received, "abcd");
}

TEST_F(ConnectedPair, ReceiveOnAClosedDescriptorFailsWithBadHandle) {
    ::close(client);
    char buffer[16];
    // The descriptor was closed behind the layer's back, so the system reports a bad descriptor
    // and the layer gives 10009. Handle 0 and negative handles also return -1, but with a last
    // error of 0.
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
    EXPECT_EQ(kovra::wilLastError(), 10009);
    EXPECT_EQ(kovra::wilWaitReadable(client, 1000, nullptr), -1);
    EXPECT_EQ(kovra::wilLastError(), 10009);
    client = -1;
}

TEST(WilReceive, NeverConnectedSocketGivesEofNotNothingYet) {
    // Such a socket polls as hung up: a wait ends at once, so "nothing yet"
    // from the receive would leave a reader spinning until its time limit.
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);
    char buffer[16];
    // The wait reports 1 although no data can come, so a reader depends on the receive below to
    // learn that the connection is not there.
    EXPECT_EQ(kovra::wilWaitReadable(socket, 5000, nullptr), 1);
    EXPECT_EQ(kovra::wilReceive(socket, buffer, sizeof buffer), -1);
    EXPECT_EQ(kovra::wilLastError(), 10057);
    EXPECT_EQ(kovra::wilPeekReceive(socket, buffer, sizeof buffer), -1);
    closeDescriptor(socket);
}

TEST_F(ConnectedPair, SendDeliversEveryByteOfALongText) {
    // Longer than the socket buffers take at once, so the send goes in parts.
    std::string text(8 * 1024 * 1024, '\0');
    // The text must hold no zero byte, as wilSendText stops at the first one. The 26-letter cycle
    // also exposes lost blocks: 65536 leaves 16 when divided by 26, so one missing 64 KiB block
    // shifts all letters after it by 16.
    for (std::size_t index = 0; index < text.size(); ++index) text[index] = static_cast<char>('a' + index % 26);
    std::string received;
    // Has to run beside the send: with nobody reading, the buffers would fill and the send would
    // give up. The 10 s poll limit makes the thread end even if the send stops early, so join
    // returns.
    std::thread reader([&] {
        std::vector<char> block(64 * 1024);
        while (received.size() < text.size()) {
            pollfd descriptor{peer, POLLIN, 0};
            if (::poll(&descriptor, 1, 10000) != 1) return;
            const ssize_t got = ::recv(peer, block.data(), block.size(), 0);
            if (got <= 0) return;
            received.append(block.data(), static_cast<std::size_t>(got));
        }
    });
    const int sent = kovra::wilSendText(client, text.c_str());
    reader.join();
    EXPECT_EQ(sent, static_cast<int>(text.size()));
    // Compares inside EXPECT_TRUE so that a failure prints two sizes and not two texts of 8 MiB.
    EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size() << " bytes";
}

TEST_F(ConnectedPair, SendOfAnEmptyTextSendsNothing) {
    EXPECT_EQ(kovra::wilSendText(client, ""), 0);
    EXPECT_EQ(kovra::wilSendText(client, nullptr), 0);
    // A marker byte sent past the layer. If the peer then reads exactly 1 byte, the two calls
    // before it put nothing on the wire.
    sendRaw(client, "x");
    char buffer[4];
    pollfd descriptor{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&descriptor, 1, 5000), 1);
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 1);
}

struct ClosedPeerCase {
    const char* name;
    bool reset;
};

class SendToClosedPeer : public ConnectedPair, public ::testing::WithParamInterface<ClosedPeerCase> {};

TEST_P(SendToClosedPeer, FailsWithoutRaisingSigpipe) {
    // The test must run with SIGPIPE's default action, which ends the process.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    // If SIGPIPE were ignored in this process, a send that raises it would go unnoticed and the
    // test would pass for the wrong reason.
    ASSERT_EQ(current.sa_handler, SIG_DFL);

    if (GetParam().reset)
        resetAndClose(peer);
    else
        closeDescriptor(peer);
    // After an orderly close the first send still goes out (and draws a
    // reset); one of the next ones must fail.
    int result = 0;
    // The peer's reset needs a moment to arrive, so the test sends up to 50 times, 10 ms apart,
    // until one send fails.
    for (int attempt = 0; attempt < 50 && result >= 0; ++attempt) {
        result = kovra::wilSendText(client, "input 1\r\n");
        if (result >= 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(result, -1);
    const int error = kovra::wilLastError();
    // Both are accepted because the timing decides: a send may meet the reset itself, 10054, or a
    // socket already closed for sending, 10058.
    EXPECT_TRUE(error == 10054 || error == 10058) << error;
}

INSTANTIATE_TEST_SUITE_P(Peers, SendToClosedPeer,
                         ::testing::Values(ClosedPeerCase{"orderlyClose", false}, ClosedPeerCase{"reset", true}),
                         kovratest::CaseName{});

TEST_F(ConnectedPair, SendToAPeerThatTakesNothingGivesUpAfterFiveSeconds) {
    fillSendPath(client);
    const auto start = Clock::now();
    // The path is already full, so not even these few bytes fit and the call spends its whole time
    // limit waiting for room.
    EXPECT_EQ(kovra::wilSendText(client, "stop\r\n"), -1);
    const long long took = elapsedMs(start);
    EXPECT_EQ(kovra::wilLastError(), 10060);
    EXPECT_GE(took, 5000);
    EXPECT_LT(took, 30000);
}

TEST_F(ConnectedPair, WaitReadableTimesOutNoEarlierThanItsLimit) {
    const auto start = Clock::now();
    EXPECT_EQ(kovra::wilWaitReadable(client, 300, nullptr), 0);
    EXPECT_GE(elapsedMs(start), 300);
}

TEST_F(ConnectedPair, WaitReadableWithNoTimeLeftLooksOnce) {
    const auto start = Clock::now();
    EXPECT_EQ(kovra::wilWaitReadable(client, 0, nullptr), 0);
    // poll takes a negative timeout as "wait for ever", so a limit that has already run out must
    // be treated as 0 before it gets there.
    EXPECT_EQ(kovra::wilWaitReadable(client, -5, nullptr), 0);
    EXPECT_LT(elapsedMs(start), 1000);
    sendRaw(peer, "x");
    awaitInput();
    // awaitInput has already seen the byte arrive, so this look without waiting cannot come too
    // early.
    EXPECT_EQ(kovra::wilWaitReadable(client, 0, nullptr), 1);
}

// A wait for input on one thread ends soon after another thread acts, with
// the result that says why; what the socket gives afterwards follows from it.
struct WaitEndCase {
    const char* name;
    // Runs on the test's thread while the other thread is still waiting.
    std::function<void(int client, int peer, kovra::platform::Event& cancel)> act;
    int result;
    // Runs once the waiting thread has been joined, so it has the socket to itself.
    std::function<void(int client, int peer, kovra::platform::Event& cancel)> afterwards;
};

class WaitReadableEnd : public ConnectedPair, public ::testing::WithParamInterface<WaitEndCase> {};

TEST_P(WaitReadableEnd, SoonAfterAnotherThreadActs) {
    kovra::platform::Event cancel;
    ASSERT_TRUE(cancel.valid());
    // A value the wait does not give as a result, so a thread that never stored one is noticed.
    int waited = -100;
    const auto start = Clock::now();
    std::thread waiter([&] { waited = kovra::wilWaitReadable(client, 20000, &cancel); });
    // Gives the thread time to enter its wait; otherwise the act could come first and the test
    // would not cover waking a waiter.
    std::this_thread::sleep_for(100ms);
    GetParam().act(client, peer, cancel);
    // The join makes it safe to read waited, which the other thread writes.
    waiter.join();
    EXPECT_EQ(waited, GetParam().result);
    EXPECT_LT(elapsedMs(start), 10000);  // a generous bound on a hang: the wait was for 20 s
    GetParam().afterwards(client, peer, cancel);
}

// Data, the peer's close and the client's own shutdown all end the wait with 1, "readable"; the
// receive afterwards tells data from the end. Only the cancel event gives 2.
INSTANTIATE_TEST_SUITE_P(
    Acts, WaitReadableEnd,
    ::testing::Values(
        WaitEndCase{"dataArrives", [](int, int peer, kovra::platform::Event&) { sendRaw(peer, "ready"); }, 1,
                    [](int client, int, kovra::platform::Event&) {
                        char buffer[8];
                        EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), 5);
                    }},
        WaitEndCase{"peerCloses", [](int, int peer, kovra::platform::Event&) { ::shutdown(peer, SHUT_WR); }, 1,
                    [](int client, int, kovra::platform::Event&) {
                        char buffer[4];
                        EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
                    }},
        WaitEndCase{"cancelIsSet", [](int, int, kovra::platform::Event& cancel) { cancel.set(); }, 2,
                    [](int client, int, kovra::platform::Event& cancel) {
                        // Still set: the next wait ends at once.
                        EXPECT_EQ(kovra::wilWaitReadable(client, 10000, &cancel), 2);
                    }},
        WaitEndCase{"ownShutdown",
                    [](int client, int, kovra::platform::Event&) { EXPECT_EQ(kovra::wilShutdown(client), 1); }, 1,
                    [](int client, int peer, kovra::platform::Event&) {
                        char buffer[4];
                        EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), -1);
                        // The peer sees the end of the stream.
                        pollfd descriptor{peer, POLLIN, 0};
                        ASSERT_EQ(::poll(&descriptor, 1, 5000), 1);
                        // A recv of 0 is the system's sign for an orderly end, so the shutdown
                        // reached the peer while the client's descriptor is still open.
                        EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 0);
                    }}),
    kovratest::CaseName{});

TEST_F(ConnectedPair, WaitReadableDoesNotHoldTheReceiveLock) {
    // A host thread waiting for input must not stall another thread's reads.
    int waited = -100;
    std::thread waiter([&] { waited = kovra::wilWaitReadable(client, 10000, nullptr); });
    std::this_thread::sleep_for(100ms);
    char buffer[4];
    const auto start = Clock::now();
    // The other thread is waiting for up to 10 s on the same socket. If it held a lock that the
    // receive needs, this call would take about as long.
    EXPECT_EQ(kovra::wilReceive(client, buffer, sizeof buffer), 0);
    EXPECT_LT(elapsedMs(start), 1000);
    sendRaw(peer, "x");
    waiter.join();
    EXPECT_EQ(waited, 1);
}

TEST_F(ConnectedPair, CloseReturnsSoonEvenWithUnsentData) {
    fillSendPath(client);
    const auto start = Clock::now();
    // The streamer asks for 500 s; the layer never lingers more than 1 s.
    EXPECT_EQ(kovra::wilCloseWithLinger(client, 500), 1);
    EXPECT_LT(elapsedMs(start), 3000);
    // The descriptor must really be gone although unsent data was left; client is then set to -1
    // so that TearDown leaves the number alone.
    EXPECT_FALSE(descriptorOpen(client));
    client = -1;
}

TEST_F(ConnectedPair, CloseWithNegativeLingerStillCloses) {
    EXPECT_EQ(kovra::wilCloseWithLinger(client, -3), 1);
    EXPECT_FALSE(descriptorOpen(client));
    client = -1;
}

// Handle 0 is standard input, and a negative handle is nobody's: every
// operation fails as on a closed socket and leaves every descriptor alone.
TEST(WilInvalidHandle, EveryOperationFailsAndTouchesNoDescriptor) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.valid());
    // Standard input becomes one end of a connected pair, so any read, write,
    // shutdown or close on descriptor 0 would show at the other end.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int savedInput = ::fcntl(0, F_DUPFD_CLOEXEC, 3);  // -1 when it is closed already
    // Descriptor 0 and pair[0] now refer to the same socket, and pair[1] is its far end. Restoring
    // later needs the copy in savedInput, taken before 0 is overwritten.
    ASSERT_EQ(::dup2(pair[0], 0), 0);
    ASSERT_EQ(::send(pair[1], "queued", 6, MSG_NOSIGNAL), 6);

    for (const int handle : {0, -1, -42}) {
        SCOPED_TRACE(handle);
        char buffer[16];
        EXPECT_EQ(kovra::wilReceive(handle, buffer, sizeof buffer), -1);
        EXPECT_EQ(kovra::wilPeekReceive(handle, buffer, sizeof buffer), -1);
        EXPECT_EQ(kovra::wilWaitReadable(handle, 10, nullptr), -1);
        EXPECT_EQ(kovra::wilSendText(handle, "reboot\r\n"), -1);
        EXPECT_EQ(kovra::wilConnectSocket(handle, loopback, listener.port()), -1);
        EXPECT_EQ(kovra::wilShutdown(handle), -1);
        EXPECT_EQ(kovra::wilCloseWithLinger(handle, 0), -1);
        // These handles are refused before any system call, so there is no system error to report.
        EXPECT_EQ(kovra::wilLastError(), 0);
    }

    // Everything about descriptor 0 is gathered before it is restored; the checks come after that,
    // so a failure cannot leave the test pair on standard input.
    const bool inputOpen = descriptorOpen(0);
    char buffer[16] = {};
    const ssize_t stillQueued = ::recv(0, buffer, sizeof buffer, MSG_DONTWAIT);
    // Reads into the second half of the buffer, so the "queued" in the first half survives for its
    // check. The expected -1 means nothing was waiting: a positive count would be bytes written to
    // 0, and 0 would mean a shutdown.
    const ssize_t sentToPeer = ::recv(pair[1], buffer + 8, 8, MSG_DONTWAIT);
    const bool inputWritable = ::send(0, "k", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
    if (savedInput >= 0) {
        ::dup2(savedInput, 0);
        ::close(savedInput);
    } else {
        ::close(0);
    }
    ::close(pair[0]);
    ::close(pair[1]);

    EXPECT_TRUE(inputOpen);
    EXPECT_EQ(stillQueued, 6);
    EXPECT_EQ(std::string(buffer, 6), "queued");
    EXPECT_EQ(sentToPeer, -1) << "something was written to descriptor 0";
    EXPECT_TRUE(inputWritable) << "descriptor 0 was shut down";
    EXPECT_FALSE(listener.pending()) << "descriptor 0 was connected";
}

TEST(WilDescriptors, OpenConnectCloseCyclesLeakNothing) {
    LoopbackListener listener;
    LoopbackListener boundOnly(false);
    ASSERT_TRUE(listener.valid());
    ASSERT_TRUE(boundOnly.valid());
    // Taken after both listeners are open, so only descriptors from the loop can change the count.
    const int before = openDescriptorCount();
    ASSERT_GT(before, 0);
    // Each cycle covers a connect that succeeds and one that is refused, as either could leave a
    // descriptor open. One leak per cycle would raise the count by 100.
    for (int cycle = 0; cycle < 100; ++cycle) {
        int connected = kovra::wilOpenTcpSocket();
        ASSERT_GT(connected, 0);
        ASSERT_EQ(kovra::wilConnectSocket(connected, loopback, listener.port()), 1);
        int peer = listener.acceptPeer();
        ASSERT_GE(peer, 0);
        EXPECT_EQ(kovra::wilCloseWithLinger(connected, 0), 1);
        closeDescriptor(peer);

        const int refused = kovra::wilOpenTcpSocket();
        ASSERT_GT(refused, 0);
        ASSERT_EQ(kovra::wilConnectSocket(refused, loopback, boundOnly.port()), -10061);
        EXPECT_EQ(kovra::wilCloseWithLinger(refused, 500), 1);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(WilLastError, BelongsToTheThreadThatFailed) {
    int socket = kovra::wilOpenTcpSocket();
    ASSERT_GT(socket, 0);
    ASSERT_EQ(kovra::wilConnectSocket(socket, 0, 1), -10049);
    int otherThreadSaw = -1;
    std::thread other([&] {
        otherThreadSaw = kovra::wilLastError();
        char buffer[4];
        // Fails on this thread with a last error of 0. If the threads shared one value, this would
        // wipe out the 10049 that the main thread checks below.
        kovra::wilReceive(0, buffer, sizeof buffer);
    });
    other.join();
    EXPECT_EQ(otherThreadSaw, 0);
    EXPECT_EQ(kovra::wilLastError(), 10049);
    closeDescriptor(socket);
}

TEST(WilStartup, SucceedsEveryTime) {
    EXPECT_EQ(kovra::wilStartup(), 1);
    EXPECT_EQ(kovra::wilStartup(), 1);
}

}  // namespace
