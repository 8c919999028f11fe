#pragma once
// Two network namespaces of the test's own, joined by a veth pair: "host",
// where the library's socket is made, and "instrument", where the simulator
// program runs, each with its loopback up. Their addresses are private ones
// that exist only inside the two namespaces: the machine's own namespace gets
// no interface, address, route or rule. Needs root (CAP_SYS_ADMIN), iproute2's
// ip and, to drop packets, nftables' nft. Everything is deleted on destruction.
#include <string>

namespace kovratest {

class NamespacePair {
public:
    static constexpr const char* hostAddress = "10.213.0.1";
    static constexpr const char* instrumentAddress = "10.213.0.2";

    NamespacePair();  // sets both up; ready() tells whether that worked
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const std::string& hostNamespace() const { return host_; }
    const std::string& instrumentNamespace() const { return instrument_; }

    // From now on every packet into or out of the instrument's namespace is
    // dropped (nftables): the instrument vanishes without a FIN or a reset.
    bool dropInstrumentTraffic();

private:
    bool run(const std::string& step, const std::string& command);

    std::string host_;
    std::string instrument_;
    bool created_[2] = {false, false};
    bool ready_ = false;
    std::string error_;
};

// Runs the calling thread in a named network namespace while it lives:
// sockets made meanwhile belong to that namespace, and stay there after.
class ThreadInNamespace {
public:
    explicit ThreadInNamespace(const std::string& name);
    ~ThreadInNamespace();
    ThreadInNamespace(const ThreadInNamespace&) = delete;
    ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;

    bool entered() const { return entered_; }
    const std::string& error() const { return error_; }

private:
    int original_ = -1;
    bool entered_ = false;
    std::string error_;
};

}  // namespace kovratest
