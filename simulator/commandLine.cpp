/*
 * Turns an argument list into a ParsedCommandLine and holds the usage text. Parser walks the list
 * once: parse() takes an option and splits off a value given after '=', then option() sends the
 * value's text through a parse function into the matching field of ProgramOptions. Failures are
 * not thrown but kept as text in result_.error, which ends the walk and turns the action into
 * refuse. The host check runs after the walk, so --host and --allow-any-host may come in either
 * order. The option names are written out again in usageText(), so a change needs both places.
 */
#include "commandLine.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "posixSocket.h"
#include "sampleSpectrum.h"

namespace kovrasim {
namespace {

// The whole text must be one number within the two limits, both included: "80" passes, but "80x",
// " 80" and "+80" do not, since from_chars skips no blanks and takes no plus sign. For unsigned
// types a minus sign is refused as well.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, Number lowest, Number highest) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for the type sets error, so 70000 read as a 16-bit port ends here instead
    // of wrapping around.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// Compares exactly, upper and lower case included; nullopt when no name matches.
template <typename Enum>
std::optional<Enum> parseName(std::string_view text, std::initializer_list<std::pair<std::string_view, Enum>> names) {
    for (const auto& [name, value] : names)
        if (text == name) return value;
    return std::nullopt;
}

// "N=V" with N an input number 1..16 and V an unsigned value.
bool parseInput(std::string_view text, Behaviour& behaviour) {
    // The split is at the first '='; a second one lands in the value part, where parseNumber
    // refuses it.
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    auto number = parseNumber<int>(text.substr(0, equals), 1, 16);
    auto value = parseNumber<unsigned>(text.substr(equals + 1), 0, std::numeric_limits<unsigned>::max());
    if (!number || !value) return false;
    // Missing entries are filled with zeros and those already set stay. This comes after both
    // numbers are checked, so a bad text changes nothing. "3=7" puts 7 at index 2, and a repeated
    // N overwrites the earlier value.
    behaviour.inputValues.resize(16, 0);
    behaviour.inputValues[static_cast<std::size_t>(*number - 1)] = *value;
    return true;
}

// Good for one parse() call, as its position and result are not reset. It refers to the argument
// list without copying it, so the list must outlive the object.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    ParsedCommandLine parse() {
        // Ends at the first error. --help does not end the walk, so a bad option after it is still
        // found.
        while (index_ < arguments_.size() && result_.error.empty()) {
            std::string name = arguments_[index_++];
            inlineValue_.reset();
            // Splitting at the first '=' turns "--input=3=7" into "--input" with the value "3=7".
            // Arguments without two leading dashes stay whole.
            if (std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
                inlineValue_ = name.substr(equals + 1);
                name.resize(equals);
            }
            option(name);
            // value() empties inlineValue_ when it uses it, so one that is still there came with
            // an option that reads none, as in "--silent=1".
            if (inlineValue_) fail(name + " takes no value");
        }
        if (result_.error.empty() && !result_.options.allowAnyHost && !isLoopbackAddress(result_.options.host))
            fail("refusing to listen on " + result_.options.host +
                 ": not a loopback address (127.0.0.0/8); add --allow-any-host to mean it");
        // Replaces help too: an error anywhere on the line wins over --help.
        if (!result_.error.empty()) result_.action = ParsedCommandLine::Action::refuse;
        return result_;
    }

private:
    // Keeps the first message. "--unknown=1" fails twice, first as an unknown argument and then
    // for its unused value, and the first is the one to report.
    void fail(std::string message) {
        if (result_.error.empty()) result_.error = std::move(message);
    }

    // An inline value goes first; otherwise the next argument is consumed as it stands. When there
    // is none, the error is already set and the caller just has to return.
    std::optional<std::string> value(const std::string& name) {
        if (inlineValue_) return std::exchange(inlineValue_, std::nullopt);
        if (index_ < arguments_.size()) return arguments_[index_++];
        fail(name + " needs a value");
        return std::nullopt;
    }

    // The option's value through parseText, which gives nullopt for a bad one.
    template <typename Value, typename Parse>
    void parsedValue(const std::string& option, Value& target, Parse parseText) {
        std::optional<std::string> text = value(option);
        if (!text) return;
        // target is written on success alone, so a bad value leaves the default in place.
        if (auto parsed = parseText(*text)) {
            target = *parsed;
        } else {
            fail("bad value for " + option + ": " + *text);
        }
    }

    // Callers with a type other than int must name Number, because the int literals given as
    // limits would clash with the target's type in deduction.
    template <typename Number>
    void number(const std::string& name, Number& target, Number lowest, Number highest) {
        parsedValue(name, target, [&](std::string_view text) { return parseNumber<Number>(text, lowest, highest); });
    }

    template <typename Enum>
    void name(const std::string& option, Enum& target, std::initializer_list<std::pair<std::string_view, Enum>> names) {
        // Capturing by reference holds because parsedValue() calls the lambda before it returns.
        parsedValue(option, target, [&](std::string_view text) { return parseName<Enum>(text, names); });
    }

    // A branch for an option with a value must reach value(), directly or through a helper, or the
    // "--option=V" form is reported as taking no value.
    void option(const std::string& option) {
        ProgramOptions& options = result_.options;
        StreamBehaviour& stream = options.behaviour.stream;
        if (option == "--help" || option == "-h") {
            result_.action = ParsedCommandLine::Action::help;
        } else if (option == "--host") {
            if (std::optional<std::string> host = value(option)) options.host = *host;
        } else if (option == "--port") {
            number<std::uint16_t>(option, options.port, 0, 65535);
        } else if (option == "--control-port") {
            // controlPort is optional, so having a value means that the option was given, even
            // with port 0. After a bad number it is set to 0 as well, but the error then makes the
            // result a refusal.
            std::uint16_t port = 0;
            number<std::uint16_t>(option, port, 0, 65535);
            options.controlPort = port;
        } else if (option == "--allow-any-host") {
            options.allowAnyHost = true;
        } else if (option == "--greeting") {
            name<Greeting>(option, options.behaviour.greeting,
                           {{"ready", Greeting::ready},
                            {"none", Greeting::none},
                            {"wrong", Greeting::wrong},
                            {"split", Greeting::split},
                            {"prefixed", Greeting::prefixed}});
        } else if (option == "--reply") {
            name<Reply>(option, options.behaviour.reply,
                        {{"ok", Reply::ok},
                         {"error", Reply::error},
                         {"none", Reply::none},
                         {"ok-and-error", Reply::okAndError}});
        } else if (option == "--input") {
            inputs(option);
        } else if (option == "--scan-interval") {
            number<int>(option, stream.scanIntervalMs, 0, 600000);
        } else if (option == "--burst-index") {
            number<int>(option, stream.burstIndex, 0, 1 << 20);
        } else if (option == "--sample") {
            // sampleNamed itself returns an optional, so it can serve as the parse function
            // directly.
            parsedValue(option, stream.sample, sampleNamed);
        } else if (option == "--frames-per-start") {
            number<int>(option, stream.framesPerStart, 0, 1 << 20);
        } else if (option == "--chunking") {
            name<FrameChunking>(option, stream.chunking,
                                {{"header-then-payload", FrameChunking::headerThenPayload},
                                 {"whole-frame", FrameChunking::wholeFrame},
                                 {"byte-by-byte", FrameChunking::byteByByte}});
        } else if (option == "--silent") {
            stream.silent = true;
        } else if (option == "--close-mid-frame") {
            stream.closeMidFrame = true;
        } else if (option == "--reset-mid-frame") {
            stream.resetMidFrame = true;
        } else if (option == "--close-after-frames") {
            number<int>(option, stream.closeAfterFrames, 0, 1 << 20);
        } else if (option == "--stall-before-frame") {
            number<int>(option, stream.stallBeforeFrameMs, 0, 600000);
        } else if (option == "--bad-header") {
            stream.badHeaderBeforeFrame = true;
        } else if (option == "--garbage") {
            // The braces make the compiler reject a limit that does not fit std::size_t, such as a
            // negative one.
            number<std::size_t>(option, stream.garbageBeforeFrame, 0, std::size_t{kMaxOversizedFrameBytes});
        } else if (option == "--oversized-frame") {
            number<std::int32_t>(option, stream.oversizedFrameBytes, 0, kMaxOversizedFrameBytes);
        } else {
            fail("unknown argument: " + option);
        }
    }

    // --input N=V, and any further N=V that follow it.
    void inputs(const std::string& option) {
        std::optional<std::string> first = value(option);
        if (!first) return;
        if (!parseInput(*first, result_.options.behaviour)) {
            fail("bad value for --input (N=V, N from 1 to 16): " + *first);
            return;
        }
        // In "--input 1=5 3=7 --port=0" this takes 3=7 and stops at --port=0, which parse() then
        // reads as an option. A plain word without '=' ends the list too and is reported there as
        // an unknown argument.
        while (index_ < arguments_.size() && !arguments_[index_].starts_with("-") &&
               arguments_[index_].find('=') != std::string::npos) {
            if (!parseInput(arguments_[index_], result_.options.behaviour)) {
                fail("bad value for --input (N=V, N from 1 to 16): " + arguments_[index_]);
                return;
            }
            // Moves on after the check, since the failure message still needs this argument.
            ++index_;
        }
    }

    const std::vector<std::string>& arguments_;
    // The next argument to read. value() and inputs() advance it too, so parse() goes on behind
    // the values of an option.
    std::size_t index_ = 0;
    // The text after '=' in the current argument, until value() takes it.
    std::optional<std::string> inlineValue_;
    ParsedCommandLine result_;
};

}  // namespace

// parse() returns a copy of its result, so nothing refers to the temporary Parser afterwards.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

std::string usageText(const std::string& programName) {
    // In a raw string the \r\n of the sample command is printed as typed, backslashes included. A
    // closing parenthesis directly before a double quote would end the text early.
    return "usage: " + programName + R"( [options]
Plays a Kovra spectrometer on a TCP address so that a host can connect, send
commands and acquire interferograms without an instrument. Prints
"listening on HOST:PORT" once it accepts connections; runs until SIGINT or SIGTERM.

  --host ADDRESS          dotted IPv4 address to listen on (default 127.0.0.1)
  --allow-any-host        allow an address outside 127.0.0.0/8 (exposes the simulator)
  --control-port N        serve the control channel on port N (0: any free one)
                          instead of one instrument: each control connection
                          gets simulators of its own; prints
                          "control listening on HOST:PORT"
  --port N                TCP port, 0 for any free one (default 0)
  --greeting MODE         ready | none | wrong | split | prefixed (default ready)
  --reply MODE            answer to valves, savesafe and input:
                          ok | error | none | ok-and-error (default ok)
  --input N=V [N=V ...]   value that "input N" reports (N from 1 to 16; default 0)
Data stream, after "start scans points gain skip":
  --scan-interval MS      pause before each scan notifier and the frame (default 5)
  --burst-index N         centre burst position before skipping (default 1000)
  --sample NAME           background | polystyrene: each half is the
                          interferogram of that single-beam spectrum (laser
                          15798.0 cm-1, a point every 0.5 wavelengths);
                          none (default): a plain centre burst. The command
                          "sample NAME\r\n" changes it on a connection.
  --frames-per-start N    frames per start command, 0 until "stop" (default 1)
  --chunking MODE         header-then-payload | whole-frame | byte-by-byte
Faults:
  --silent                send nothing after "start"
  --close-mid-frame       close the connection halfway through the frame
  --reset-mid-frame       reset the connection (RST) halfway through the frame
  --close-after-frames N  close the connection right after its N-th frame
  --stall-before-frame MS pause after the notifiers, before each frame
  --bad-header            a header with a negative length ahead of each frame
  --garbage BYTES         noise ahead of each frame
  --oversized-frame BYTES a frame of that payload size ahead of each frame
  --help                  this text
)";
}

}  // namespace kovrasim
