#pragma once
// The instrument simulator: plays a Kovra spectrometer on a loopback address so
// that hosts and tests can connect, send commands and (later) acquire without an
// instrument. It records every byte it received on every connection.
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

struct Behaviour {
    Greeting greeting = Greeting::ready;
    Reply reply = Reply::ok;
    // Value that "input N" reports for N = 1..16 (index N - 1), as "%u\r\n".
    std::vector<unsigned> inputValues = std::vector<unsigned>(16, 0);
    // Text sent in place of the value line for "input N", when not empty.
    std::string inputReplyOverride;
};

class InstrumentSimulator {
public:
    explicit InstrumentSimulator(Behaviour behaviour = {});
    ~InstrumentSimulator();  // stops
    InstrumentSimulator(const InstrumentSimulator&) = delete;
    InstrumentSimulator& operator=(const InstrumentSimulator&) = delete;

    // Listens on host:port (port 0: an ephemeral port). false when it cannot.
    bool start(const std::string& host = "127.0.0.1", std::uint16_t port = 0);
    void stop();

    std::uint16_t port() const;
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
    // Clears what was recorded.
    void clearReceived();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kovrasim
