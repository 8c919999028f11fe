// A whole acquisition run against a scripted instrument: it greets, waits for
// the first "start" and then sends the input's bytes in the input's read
// sizes; the end of the script is the instrument closing the connection, so
// every run ends, whatever the bytes.
#include <string>
#include <vector>

#include "acquisition/frameFormat.h"
#include "acquisition/scanRequest.h"
#include "acquisition/scanRun.h"
#include "fuzzChecks.h"
#include "fuzzEntries.h"
#include "fuzzRig.h"
#include "instrument/kovraStreamer.h"
#include "scriptedInput.h"

namespace kovrafuzz {

namespace {

constexpr int closedCode = 0x8001;  // a read or send on a closed connection
constexpr int deadmanCode = 11;
constexpr int scanDelays[4] = {0, 0, 15, 20001};
// A flood: the stream again and again, in reads of the loop's full size, until
// the receive buffer has filled twice (the overflow guard empties it between).
constexpr std::size_t floodBytes = 2 * kovra::streamBufferCapacity + 4096;
constexpr std::size_t floodReadBytes = 1000;

struct RunOptions {
    int files;
    int scans;
    int scanDelay;
    bool events;
    bool flood;
};

RunOptions readOptions(std::uint8_t options) {
    return RunOptions{options & 3, ((options >> 2) & 3) - 1, scanDelays[(options >> 4) & 3], (options & 0x40) != 0,
                      (options & 0x80) != 0};
}

int startCommands(const std::vector<std::string>& sent) {
    int starts = 0;
    for (const std::string& text : sent) starts += text.rfind("start ", 0) == 0 ? 1 : 0;
    return starts;
}

}  // namespace

int fuzzAcquisitionLoop(const std::uint8_t* data, std::size_t size) {
    RigSession session;
    FuzzRig& rig = session.rig();
    const ScriptedInput input = parseScriptedInput(data, size);
    const RunOptions options = readOptions(input.options);
    rig.port.chunk("ready\r\n").awaitSends(1);
    appendToScript(input, rig.port, 1);
    if (options.flood && !input.stream.empty()) {
        std::string flood;
        flood.reserve(floodBytes + input.stream.size());
        while (flood.size() < floodBytes) flood.append(input.stream);
        rig.port.chunks(flood, floodReadBytes);
    }
    rig.streamer.setScanDelay(options.scanDelay);

    kovra::ScanRequest request;
    request.scans = options.scans;
    request.points = 4;
    request.interferograms = options.files;
    if (options.events) {
        request.scanCompleteEvent = rig.events[0].hostHandle();
        request.coaddCompleteEvent = rig.events[1].hostHandle();
        request.filesCompleteEvent = rig.events[2].hostHandle();
        request.errorEvent = rig.events[3].hostHandle();
    }
    const int result = kovra::runAcquisition(rig.streamer, request);

    expect(result == 0 || result == deadmanCode || result == closedCode,
           "a run that ends by its limit (0), the dead-man time (11) or the closed connection (32769)");
    expect(result == rig.streamer.getLastErrorCode(), "the run's result stored as its last error");
    expect(result != 0 || options.files != 0, "a run without a limit ending only on an error");
    const std::vector<std::string> sent = rig.port.sentTexts();
    expect(!sent.empty() && sent.front() == "start " + std::to_string(options.scans < 1 ? 1 : options.scans) + " 4 0 0",
           "the run beginning with its start command, scans raised to 1");
    expect(options.files == 0 || startCommands(sent) <= options.files, "no start command beyond the file limit");
    expect(result == 0 || rig.streamer.socket() == 0, "a failed run leaving no connection behind");
    expect(rig.streamer.workArea().wordCount.load() <= static_cast<std::uint32_t>(kovra::maxPayloadBytes / 4),
           "a word count within the work arrays");
    if (options.events) {
        expect(rig.events[2].isSet() == (result == 0), "the files event set exactly when the limit ended the run");
        expect(rig.events[3].isSet() == (result != 0), "the error event set exactly when an error ended the run");
    }
    return 0;
}

}  // namespace kovrafuzz
