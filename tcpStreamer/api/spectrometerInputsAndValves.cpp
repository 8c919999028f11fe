// spectrometer_readFiber, spectrometer_writeFiber and spectrometer_safeValves:
// the fiber inputs and the valves of the instrument, as text commands on the
// command channel (kovra_sendCommand).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/guardedEntry.h"
#include "diagnostics/log.h"
#include "kovraDataStreamer.h"

using namespace kovra;

namespace {

constexpr int inputCount = 16;
constexpr int replyBytes = 1024;
constexpr int commandBytes = 96;                  // the longest command, four ints, fits with room to spare
constexpr std::uint32_t inputValueMask = 0xFFFu;  // an input reads 12 bits

// The white space that an unsigned scanf conversion skips: blanks, tabs and
// line ends of every kind (a stray line end in front of the number too).
bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number at the start of an input reply ("1234\r\nOK\r\n"), read as an
// unsigned scanf conversion reads it: leading white space is skipped, a sign
// may come next (a minus negates the number modulo 2^32, so "-5" is
// 4294967291), then a decimal digit must follow. A reply that does not begin
// with a number, or whose number does not fit 32 bits, gives no reading: false.
bool readInputValue(const char* reply, std::uint32_t& value) {
    const char* end = reply + std::strlen(reply);
    const char* digits = reply;
    while (digits < end && isWhiteSpace(*digits)) ++digits;
    bool negative = false;
    if (digits < end && (*digits == '+' || *digits == '-')) {
        negative = *digits == '-';
        ++digits;
    }
    if (digits == end || *digits < '0' || *digits > '9') return false;
    std::uint32_t parsed = 0;
    const std::from_chars_result read = std::from_chars(digits, end, parsed, 10);
    if (read.ec != std::errc()) return false;
    value = negative ? 0u - parsed : parsed;
    return true;
}

// Odd inputs (1, 3, ..., 15) fill bits 0 to 11 of their word, even ones bits 16
// to 27; inputs 2k - 1 and 2k share word k - 1.
void mergeInputValue(unsigned int values[], int input, std::uint32_t value) {
    const int shift = input % 2 == 1 ? 0 : 16;
    values[(input - 1) / 2] |= (value & inputValueMask) << shift;
}

// The result for valve settings that were not given: a bad argument, outside
// the code numbering and stored nowhere, as kovra_getData has it.
constexpr int noValveSettings = -2;

int sendValveCommand(const char* command) {
    char reply[replyBytes];
    return kovra_sendCommand(command, reply, replyBytes);  // the reply text is of no use
}

}  // namespace

extern "C" KOVRA_API int spectrometer_readFiber(const unsigned short select[16], unsigned int values[16]) {
    return guarded("spectrometer_readFiber", -1, [&] {
        // Without a place for the readings nothing is read (and nothing sent).
        if (values == nullptr) return 0;
        for (int word = 0; word < inputCount; ++word) values[word] = 0;
        // No selection selects nothing.
        if (select == nullptr) return 0;
        for (int input = 1; input <= inputCount; ++input) {
            if (select[input - 1] == 0) continue;
            char command[commandBytes];
            std::snprintf(command, sizeof command, "input %d\r\n", input);
            logMessage("KovraStreamer spectrometer_readFiber: sending %s", command);
            char reply[replyBytes];
            reply[0] = '\0';
            const int result = kovra_sendCommand(command, reply, replyBytes);
            // The inputs read so far keep their readings, the rest stay 0.
            if (result != 0) return result;
            logMessage("KovraStreamer: spectrometer_readFiber %s", reply);
            std::uint32_t value = 0;
            if (readInputValue(reply, value)) mergeInputValue(values, input, value);
        }
        return 0;
    });
}

extern "C" KOVRA_API int spectrometer_writeFiber(const int valves[3]) {
    return guarded("spectrometer_writeFiber", -1, [&] {
        if (valves == nullptr) {
            logMessage("KovraStreamer spectrometer_writeFiber: no valve settings given, nothing sent");
            return noValveSettings;
        }
        char command[commandBytes];
        std::snprintf(command, sizeof command, "valves %d %d %d\r\n", valves[0], valves[1], valves[2]);
        logMessage("KovraStreamer spectrometer_writeFiber %s", command);
        return sendValveCommand(command);
    });
}

extern "C" KOVRA_API int spectrometer_safeValves(int first, const int valves[3]) {
    return guarded("spectrometer_safeValves", -1, [&] {
        if (valves == nullptr) {
            logMessage("KovraStreamer spectrometer_safeValves: no valve settings given, nothing sent");
            return noValveSettings;
        }
        char command[commandBytes];
        std::snprintf(command, sizeof command, "savesafe %d %d %d %d\r\n", first, valves[0], valves[1], valves[2]);
        logMessage("KovraStreamer spectrometer_safeValves %s", command);
        return sendValveCommand(command);
    });
}
