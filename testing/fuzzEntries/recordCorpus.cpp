// Records the seed corpus of the fuzz targets from the instrument simulator:
// what a raw loopback client receives after "start" under each stream
// behaviour (notifiers, frames, each fault), and the greetings and replies of
// the command channel, each with the read sizes in which it arrived.
//
//   kovraRecordCorpus <fuzz folder>
//
// writes <fuzz folder>/corpus/<target>/<case> for the three targets. Small
// frames keep every seed at a few kilobytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzEntries.h"
#include "instrumentSimulator.h"
#include "rawLoopbackClient.h"
#include "scriptedInput.h"

namespace {

namespace fs = std::filesystem;
using kovrasim::Behaviour;
using kovrasim::FrameChunking;
using kovrasim::Greeting;
using kovrasim::Reply;

constexpr int greetingLimitMs = 2000;
constexpr int quietMs = 300;
constexpr int streamLimitMs = 5000;
// The acquisition seeds: one (or two) interferograms, scans 1, the host's events.
constexpr std::uint8_t scansOne = 2 << 2;
constexpr std::uint8_t withEvents = 0x40;
// The command seeds: "input 3" and "valves 1 2 3" after the greeting.
constexpr std::uint8_t twoCommands = 2;
// An oversized frame is recorded whole, then cut to this much of its payload:
// its header alone is what the receiver judges.
constexpr std::size_t keptOversizedPayload = 64;

// Bytes as received, and the size of every read that brought them.
struct Received {
    std::string bytes;
    std::vector<std::size_t> reads;
};

// Reads until the peer is quiet; the new bytes and the reads they came in.
Received readUntilQuiet(kovratest::RawLoopbackClient& client, int limitMs) {
    const std::size_t readsBefore = client.arrivals().size();
    Received received;
    received.bytes = client.readUntilQuiet(quietMs, limitMs);
    received.reads.assign(client.arrivals().begin() + static_cast<std::ptrdiff_t>(readsBefore),
                          client.arrivals().end());
    return received;
}

void appendCodes(std::vector<std::uint8_t>& codes, const std::vector<std::size_t>& reads) {
    for (std::size_t left : reads) {
        while (left > 0) {
            const std::uint8_t code = kovrafuzz::sizeCodeFor(left);
            codes.push_back(code);
            left -= std::min(left, kovrafuzz::chunkBytesFor(code));
        }
    }
}

bool save(const fs::path& folder, const std::string& target, const std::string& name, std::string_view bytes) {
    const fs::path directory = folder / "corpus" / target;
    fs::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
    return static_cast<bool>(out);
}

struct StreamCase {
    const char* name;
    Behaviour behaviour;
    const char* start;  // the start command
    int starts;         // how many interferograms the seed asks for
    bool cutOversized;  // keep only the head of the oversized frame's payload
};

Behaviour streamBehaviour(void (*change)(kovrasim::StreamBehaviour&)) {
    Behaviour behaviour;
    behaviour.stream.scanIntervalMs = 2;
    change(behaviour.stream);
    return behaviour;
}

std::vector<StreamCase> streamCases() {
    return {
        {"default-points16", streamBehaviour([](auto&) {}), "start 1 16 0 0", 1, false},
        {"points4", streamBehaviour([](auto&) {}), "start 1 4 0 0", 1, false},
        {"points64", streamBehaviour([](auto&) {}), "start 1 64 0 0", 1, false},
        {"three-scans", streamBehaviour([](auto&) {}), "start 3 16 0 0", 1, false},
        {"whole-frame", streamBehaviour([](auto& s) { s.chunking = FrameChunking::wholeFrame; }), "start 1 16 0 0", 1,
         false},
        {"byte-by-byte", streamBehaviour([](auto& s) { s.chunking = FrameChunking::byteByByte; }), "start 1 4 0 0", 1,
         false},
        {"garbage", streamBehaviour([](auto& s) { s.garbageBeforeFrame = 300; }), "start 1 16 0 0", 1, false},
        {"bad-header", streamBehaviour([](auto& s) { s.badHeaderBeforeFrame = true; }), "start 1 16 0 0", 1, false},
        {"oversized-1000", streamBehaviour([](auto& s) { s.oversizedFrameBytes = 1000; }), "start 1 16 0 0", 1, false},
        {"payload-too-large", streamBehaviour([](auto& s) { s.oversizedFrameBytes = 600000; }), "start 1 16 0 0", 1,
         true},
        {"close-mid-frame", streamBehaviour([](auto& s) { s.closeMidFrame = true; }), "start 1 64 0 0", 1, false},
        {"two-frames-per-start", streamBehaviour([](auto& s) { s.framesPerStart = 2; }), "start 1 8 0 0", 2, false},
        {"two-starts", streamBehaviour([](auto&) {}), "start 2 8 0 0", 2, false},
    };
}

// Cuts the payload of the frame that announces more than the receiver takes,
// keeping the bytes behind it.
void cutOversizedPayload(Received& received) {
    const std::string sync = "\x05\x05\x05\x05\x0A\x0A\x0A\x0A";
    const std::size_t at = received.bytes.find(sync);
    if (at == std::string::npos || received.bytes.size() < at + 20) return;
    const auto* header = reinterpret_cast<const unsigned char*>(received.bytes.data() + at + 12);
    const std::size_t payload =
        (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) | (std::size_t{header[2]} << 8) | header[3];
    const std::size_t from = at + 20 + keptOversizedPayload;
    const std::size_t to = std::min(at + 20 + payload, received.bytes.size());
    if (from >= to) return;
    received.bytes.erase(from, to - from);
    // The reads of the cut bytes are gone with them: one read per 1000 bytes is
    // near enough to how the rest arrived.
    received.reads.clear();
    for (std::size_t left = received.bytes.size(); left > 0; left -= std::min<std::size_t>(left, 1000))
        received.reads.push_back(std::min<std::size_t>(left, 1000));
}

bool recordStream(const fs::path& folder, const StreamCase& streamCase) {
    kovrasim::InstrumentSimulator simulator(streamCase.behaviour);
    if (!simulator.start("127.0.0.1", 0)) return false;
    kovratest::RawLoopbackClient client(simulator.port());
    if (!client.connected()) return false;
    client.readUntil("ready\r\n", greetingLimitMs);

    std::string stream;
    std::vector<std::uint8_t> codes;
    // With two frames for one start the second start command finds nothing more.
    const int commands = streamCase.behaviour.stream.framesPerStart == 1 ? streamCase.starts : 1;
    for (int start = 0; start < commands; ++start) {
        if (!client.send(streamCase.start)) return false;
        Received received = readUntilQuiet(client, streamLimitMs);
        if (streamCase.cutOversized) cutOversizedPayload(received);
        if (start > 0) codes.push_back(kovrafuzz::awaitCommandCode);
        appendCodes(codes, received.reads);
        stream += received.bytes;
    }
    client.send("stop");
    if (stream.empty()) return false;
    const std::uint8_t options = static_cast<std::uint8_t>(scansOne | withEvents | streamCase.starts);
    return save(folder, "fuzzStreamDecoder", streamCase.name, stream) &&
           save(folder, "fuzzAcquisitionLoop", streamCase.name, kovrafuzz::encodeScriptedInput(options, codes, stream));
}

struct CommandCase {
    const char* name;
    Greeting greeting;
    Reply reply;
};

bool recordCommands(const fs::path& folder, const CommandCase& commandCase) {
    Behaviour behaviour;
    behaviour.greeting = commandCase.greeting;
    behaviour.reply = commandCase.reply;
    behaviour.inputValues[2] = 1234;  // what "input 3" reads
    kovrasim::InstrumentSimulator simulator(behaviour);
    if (!simulator.start("127.0.0.1", 0)) return false;
    kovratest::RawLoopbackClient client(simulator.port());
    if (!client.connected()) return false;

    std::string stream;
    std::vector<std::uint8_t> codes;
    const Received greeting = readUntilQuiet(client, greetingLimitMs);
    appendCodes(codes, greeting.reads);
    stream += greeting.bytes;
    for (const char* command : {"input 3\r\n", "valves 1 2 3\r\n"}) {
        if (!client.send(command)) return false;
        const Received reply = readUntilQuiet(client, greetingLimitMs);
        codes.push_back(kovrafuzz::awaitCommandCode);
        appendCodes(codes, reply.reads);
        stream += reply.bytes;
    }
    return save(folder, "fuzzCommandReplies", commandCase.name,
                kovrafuzz::encodeScriptedInput(twoCommands, codes, stream));
}

// Greetings and replies that the simulator does not make: the gathering limit
// of gatherUntil and replies that arrive in many small reads.
bool writeCommandEdges(const fs::path& folder) {
    const std::string longGreeting(17000, 'x');
    const std::string greeting = "ready\r\n";
    const std::string replies[] = {"OK\r\n", "ERROR\r\n"};
    std::vector<std::uint8_t> oneByteReads(greeting.size(), 1);
    for (const std::string& reply : replies) {
        oneByteReads.push_back(kovrafuzz::awaitCommandCode);
        oneByteReads.insert(oneByteReads.end(), reply.size(), 1);
    }
    return save(folder, "fuzzCommandReplies", "greeting-beyond-gathering-limit",
                kovrafuzz::encodeScriptedInput(twoCommands, {254}, longGreeting)) &&
           save(folder, "fuzzCommandReplies", "greeting-and-replies-byte-by-byte",
                kovrafuzz::encodeScriptedInput(twoCommands, oneByteReads, greeting + replies[0] + replies[1]));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    bool allRecorded = true;
    for (const StreamCase& streamCase : streamCases()) {
        if (!recordStream(folder, streamCase)) {
            std::fprintf(stderr, "could not record the stream %s\n", streamCase.name);
            allRecorded = false;
        }
    }
    const CommandCase commandCases[] = {
        {"greeting-ready-reply-ok", Greeting::ready, Reply::ok},
        {"greeting-split", Greeting::split, Reply::ok},
        {"greeting-prefixed", Greeting::prefixed, Reply::ok},
        {"greeting-wrong", Greeting::wrong, Reply::ok},
        {"greeting-none", Greeting::none, Reply::ok},
        {"reply-error", Greeting::ready, Reply::error},
        {"reply-none", Greeting::ready, Reply::none},
        {"reply-ok-and-error", Greeting::ready, Reply::okAndError},
    };
    for (const CommandCase& commandCase : commandCases) {
        if (!recordCommands(folder, commandCase)) {
            std::fprintf(stderr, "could not record the replies %s\n", commandCase.name);
            allRecorded = false;
        }
    }
    if (!writeCommandEdges(folder)) allRecorded = false;
    return allRecorded ? 0 : 1;
}
