// The greeting and the command replies against a scripted instrument that
// plays the input from the moment the connection opens: connect() with its
// greeting check (gatherUntil, awaitGreeting), then up to three commands, each
// as kovra_sendCommand sends it (drain, send, waitForOK).
#include <cstring>

#include "fuzzChecks.h"
#include "fuzzEntries.h"
#include "fuzzRig.h"
#include "instrument/kovraStreamer.h"
#include "scriptedInput.h"

namespace kovrafuzz {

namespace {

// The command loop indexes this array with a count masked to 0 to 3, so its highest index is 2; a
// wider mask would need more entries here.
constexpr const char* commands[3] = {"input 3\r\n", "valves 1 2 3\r\n", "savesafe 0 1 2 3\r\n"};

bool contains(const char* text, const char* token) { return std::strstr(text, token) != nullptr; }

// The reply text: gathered bytes, terminated, inside the response area.
void checkResponse(const kovra::KovraStreamer& streamer) {
    expect(streamer.responseLength() >= 0 && streamer.responseLength() <= kovra::readUntilLimit,
           "read_until gathering at most its limit");
    // This has to come before the strlen below: expect aborts when no zero byte lies within the
    // capacity, so strlen cannot run past the array.
    expect(std::memchr(streamer.response(), 0, kovra::responseCapacity) != nullptr, "a terminated response");
    // An upper bound, not an equality: a zero byte among the gathered bytes would end the string
    // early, as four bytes "OK", 0, "x" measure 2.
    expect(std::strlen(streamer.response()) <= static_cast<std::size_t>(streamer.responseLength()),
           "a response no longer than what was gathered");
}

}  // namespace

int fuzzCommandReplies(const std::uint8_t* data, std::size_t size) {
    listenToLog();
    RigSession session;
    FuzzRig& rig = session.rig();
    kovra::KovraStreamer& streamer = rig.streamer;
    const ScriptedInput input = parseScriptedInput(data, size);
    appendToScript(input, rig.port, 0);

    const int connected = streamer.connect();
    expect(connected == 0 || connected == 2 || connected == 16, "connect giving 0, 2 or 16");
    checkResponse(streamer);
    if (connected != 0) {
        expect(streamer.socket() == 0, "a refused greeting leaving no connection");
        expect(streamer.getLastErrorCode() == connected, "the greeting's code stored");
        // Each check of this form binds one code only: with 16 the left side is true and the
        // length is not looked at.
        expect(connected != 2 || streamer.responseLength() == 0, "code 2 only when nothing arrived");
        expect(connected != 16 || !contains(streamer.response(), "ready"), "code 16 only without the token");
        return 0;
    }
    expect(contains(streamer.response(), "ready"), "a greeting accepted only with its token");
    const int socket = streamer.socket();
    expect(socket == kovratest::scriptedSocketHandle, "the connection kept");

    // An options byte of 0x06 gives two commands; 0x04 gives none, and only the greeting is
    // tested.
    for (int i = 0; i < (input.options & 3); ++i) {
        streamer.drainInput();
        // A refused send ends the loop without a failed check, since the input decides how long
        // the connection lasts.
        if (rig.port.sendText(socket, commands[i]) < 0) break;
        const int result = streamer.waitForOK(socket);
        checkResponse(streamer);
        expect(result == 0 || result == 3 || result == 4, "waitForOK giving 0, 3 or 4");
        // The equality binds both ways: a reply holding both "ERROR" and "OK" must give 0, so 3
        // and 4 both imply that "OK" is absent.
        expect((result == 0) == contains(streamer.response(), "OK"), "success exactly when the reply holds OK");
        expect(result != 4 || contains(streamer.response(), "ERROR"), "code 4 only for a reply with ERROR");
        expect(result == 0 || streamer.getLastErrorCode() == result, "a failed reply's code stored");
    }
    return 0;
}

}  // namespace kovrafuzz
