/*
 * Builds two network namespaces joined by a veth pair by running the system's ip tool, and lets a
 * thread step into one of them. The constructor stops at the first failing command and keeps its
 * message, and the destructor removes just the namespaces that were made. Traffic of the
 * instrument side can be cut off later with nft rules inside its namespace.
 */
#include "networkNamespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "childProcess.h"

namespace kovratest {
namespace {

// The interfaces live only inside the two namespaces, so fixed names collide
// with nothing, not even with another test's pair.
const std::string hostInterface = "kovra0";
const std::string instrumentInterface = "kovra1";

// Splits at white space and knows no quotes, so an argument that contains spaces has to be added
// to the list separately.
std::vector<std::string> words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

}  // namespace

NamespacePair::NamespacePair() {
    // The process id keeps tests running side by side apart; two pairs alive in one process would
    // get the same names.
    const std::string id = std::to_string(::getpid());
    host_ = "kovraFaultHost" + id;
    instrument_ = "kovraFaultInstrument" + id;
    if (!run("create the host namespace", "ip netns add " + host_)) return;
    // Set as soon as the namespace exists, so the destructor removes it even if a later step
    // fails.
    created_[0] = true;
    if (!run("create the instrument namespace", "ip netns add " + instrument_)) return;
    created_[1] = true;
    const std::string h = "ip -n " + host_ + " ";
    const std::string i = "ip -n " + instrument_ + " ";
    // The chain of && runs the steps in order and ends at the first failure, so error_ describes
    // that step. The link is made before its addresses, and its far end is created directly in the
    // instrument namespace.
    ready_ = run("loopback up", h + "link set lo up") && run("loopback up", i + "link set lo up") &&
             run("veth pair", h + "link add " + hostInterface + " type veth peer name " + instrumentInterface +
                                  " netns " + instrument_) &&
             run("host address", h + "addr add " + hostAddress + "/30 dev " + hostInterface) &&
             run("instrument address", i + "addr add " + instrumentAddress + "/30 dev " + instrumentInterface) &&
             run("host link up", h + "link set " + hostInterface + " up") &&
             run("instrument link up", i + "link set " + instrumentInterface + " up");
}

NamespacePair::~NamespacePair() {
    // Deleting a namespace takes its end of the veth pair, and with it the other.
    if (created_[1]) runCommand(words("ip netns del " + instrument_));
    if (created_[0]) runCommand(words("ip netns del " + host_));
}

bool NamespacePair::run(const std::string& step, const std::string& command) {
    const CommandResult result = runCommand(words(command));
    if (result.exitCode == 0) return true;
    error_ = step + " (" + command + "): " + result.output;
    return false;
}

bool NamespacePair::dropInstrumentTraffic() {
    const std::string nft = "ip netns exec " + instrument_ + " nft ";
    const CommandResult table = runCommand(words(nft + "add table inet kovraFault"));
    if (table.exitCode != 0) {
        error_ = "nft add table: " + table.output;
        return false;
    }
    // Both directions need a chain: input drops what arrives and output what the instrument sends.
    // The chains hold no rules, so the drop policy applies to each packet that reaches them.
    for (const char* hook : {"input", "output"}) {
        std::vector<std::string> command = words(nft + "add chain inet kovraFault " + hook);
        // Passed as one argument because words would split it.
        command.push_back(std::string("{ type filter hook ") + hook + " priority 0; policy drop; }");
        const CommandResult chain = runCommand(command);
        if (chain.exitCode != 0) {
            error_ = std::string("nft add chain ") + hook + ": " + chain.output;
            return false;
        }
    }
    return true;
}

// setns moves just the calling thread, so the object must be created and destroyed on the thread
// that is to work in the namespace.
ThreadInNamespace::ThreadInNamespace(const std::string& name) {
    // This thread's own namespace, not the process's (/proc/self is the main thread's).
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // This is the directory where ip netns add places its named namespaces.
    const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (original_ < 0 || target < 0) {
        error_ = std::string("open namespace: ") + std::strerror(errno);
    } else if (::setns(target, CLONE_NEWNET) != 0) {
        error_ = std::string("setns: ") + std::strerror(errno);
    } else {
        entered_ = true;
    }
    // The thread stays in the namespace without this descriptor. The one for the original is kept
    // open, as the destructor needs it for the way back.
    if (target >= 0) ::close(target);
}

ThreadInNamespace::~ThreadInNamespace() {
    if (entered_) ::setns(original_, CLONE_NEWNET);
    if (original_ >= 0) ::close(original_);
}

}  // namespace kovratest
