#pragma once
// The instrument simulator: plays a Kovra spectrometer on a loopback address so
// that hosts and tests can connect, send commands and acquire without an
// instrument. It records every byte it received on every connection.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kovrasim {

// What the instrument says when a connection opens.
enum class Greeting {
    ready,     // "ready\r\n"
    none,      // nothing at all
    wrong,     // a greeting without the token ("hello v0.9\r\n")
    split,     // "rea", a pause, then "dy\r\n": the token arrives in two pieces
    prefixed,  // other text before the token ("Kovra FTIR fw 2.1 ready\r\n")
};

// How it answers the commands that await "OK" (valves, savesafe, input N).
enum class Reply {
    ok,          // "OK\r\n" (input N: the value line first)
    error,       // "ERROR\r\n"
    none,        // silence
    okAndError,  // "ERROR OK\r\n": both tokens in one reply
};

// How a frame goes onto the wire.
enum class FrameChunking {
    headerThenPayload,  // the header in one send, the payload in the next
    wholeFrame,         // header and payload in one send
    byteByByte,         // one byte per send, a millisecond apart: use small frames
};

// What the frames carry (sampleSpectrum.h): a plain centre burst, or the
// interferogram of a single-beam spectrum, with nothing in the sample
// compartment or with a polystyrene film there.
enum class Sample { none, background, polystyrene };

// The data stream that "start s p g k" asks for: s scan notifiers ("s_1\r\n",
// "s_2\r\n", ...) spaced in time, then one frame with q = p sample pairs per
// half (p is held to 1..32768): a two-channel interferogram whose centre burst
// sits at burstIndex - k in each half, summed over the s scans, with the frame's
// own counter (1, 2, ... per connection) and a millisecond timestamp (time since
// the simulator was made, below 2^31). "stop" ends the stream: what has not begun
// is dropped, a frame under way is finished.
struct StreamBehaviour {
    int scanIntervalMs = 5;  // before each notifier and before the frame; 0: no pause
    int burstIndex = 1000;   // before the skip points; held inside the half
    FrameChunking chunking = FrameChunking::headerThenPayload;
    int framesPerStart = 1;  // 0: frames back to back until "stop"
    // Notifiers with a blank between the mark and the number ("s_ 1\r\n"), as
    // firmware that prints them with "s_ %d" sends them.
    bool blankInNotifiers = false;
    // Faults, each on its own or together.
    bool silent = false;         // "start" gets nothing at all
    bool closeMidFrame = false;  // half of the frame, then the connection closes
    bool resetMidFrame = false;  // half of the frame, then the connection is reset (RST, no FIN)
    int closeAfterFrames = 0;    // > 0: the connection closes right after its n-th frame
    int stallBeforeFrameMs = 0;  // a pause after the notifiers, before each frame
    // > 0: the frames after the n-th of a connection carry twice the pairs
    // that their start asked for (an instrument that changes its frame size).
    int doubleSizeAfterFrames = 0;
    std::size_t garbageBeforeFrame = 0;  // bytes of noise (no sync, no "s_", no zero) ahead of each frame
    bool badHeaderBeforeFrame = false;   // a bare header with payload length -16 ahead of each frame
    // > 0: ahead of each frame, one that announces and carries this many payload bytes.
    std::int32_t oversizedFrameBytes = 0;
    // Not none: each half is the interferogram of that sample's spectrum
    // (sampleInterferogram.h) instead of the plain burst; the channels, their
    // gains, offsets and noise stay the same.
    Sample sample = Sample::none;
};
inline constexpr std::int32_t kMaxOversizedFrameBytes = 16 << 20;  // oversizedFrameBytes is held to this

struct Behaviour {
    Greeting greeting = Greeting::ready;
    Reply reply = Reply::ok;
    // Value that "input N" reports for N = 1..16 (index N - 1), as "%u\r\n".
    std::vector<unsigned> inputValues = std::vector<unsigned>(16, 0);
    // Text sent in place of the value line for "input N", when not empty.
    std::string inputReplyOverride;
    StreamBehaviour stream;
};
// Replies in detail: under Reply::ok, a command the instrument cannot carry out
// (unknown, malformed, "input N" outside 1..16) is answered "ERROR\r\n"; every
// other mode answers every such command the same way as the known ones. Under
// Reply::okAndError "input N" sends its value line first, as under Reply::ok.
// "sample NAME\r\n" (sampleSpectrum.h) is answered like "valves" and, with a
// known name, changes the behaviour's sample under every reply mode.
// "start" and "stop" are never answered; "reboot\r\n" closes the connection.
// Commands are recognised with or without their "\r\n" where the host sends them
// bare ("start a b c d", "stop"); the others need their line end.

class InstrumentSimulator {
public:
    explicit InstrumentSimulator(Behaviour behaviour = {});
    ~InstrumentSimulator();  // stops
    InstrumentSimulator(const InstrumentSimulator&) = delete;
    InstrumentSimulator& operator=(const InstrumentSimulator&) = delete;

    // Listens on host:port (port 0: an ephemeral port). false when it cannot.
    bool start(const std::string& host = "127.0.0.1", std::uint16_t port = 0);
    // Why the last start() failed ("" after one that succeeded).
    std::string startError() const;
    // Ends every connection and joins every thread; returns within a few polls
    // of 20 ms. start() may follow again.
    void stop();

    std::uint16_t port() const;  // 0 while not listening
    // "host:port", as kovra_connect takes it.
    std::string address() const;

    void setBehaviour(const Behaviour& behaviour);  // applies to what follows
    Behaviour behaviour() const;

    // Every byte received, over all connections, in order of arrival.
    std::string received() const;
    // The bytes of each connection, in order of acceptance.
    std::vector<std::string> receivedPerConnection() const;
    int connectionCount() const;
    // Waits (bounded) until received() contains needle; true when it does.
    bool waitForReceived(const std::string& needle, int timeoutMs) const;
    // Waits (bounded) until at least n connections have been accepted.
    bool waitForConnections(int n, int timeoutMs) const;
    // Clears what was recorded (bytes and commands). Connections keep their
    // places: connectionCount() and the size of receivedPerConnection() stay.
    void clearReceived();

    // Every command recognised, over all connections, in order, each as it was
    // received without its line end ("start 1 4096 0 0", "input 3").
    std::vector<std::string> commands() const;
    // Waits (bounded) until a command equal to text has been recognised.
    bool waitForCommand(const std::string& text, int timeoutMs) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kovrasim
