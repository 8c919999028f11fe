#pragma once
// One control connection's simulator, and the answers to its requests (the
// protocol is described in controlProtocol.h). Kept apart from the sockets so
// that the answers can be tested without a connection.
#include <memory>
#include <string>
#include <string_view>

#include "instrumentSimulator.h"

namespace kovrasim::control {

class ControlSession {
public:
    // initial: the behaviour of the simulator at the start and after "reset".
    explicit ControlSession(Behaviour initial = {});

    // One request line (without its line end) to one answer line (without it).
    // The wait requests block for at most their time, capped at kMaxWaitMs.
    std::string answer(std::string_view request);

private:
    Behaviour initial_;
    std::unique_ptr<InstrumentSimulator> simulator_;
};

}  // namespace kovrasim::control
