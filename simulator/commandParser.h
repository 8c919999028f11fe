#pragma once
// Splits the bytes a host sends into the instrument's commands. Most commands
// end with "\r\n", but the data-stream commands "start a b c d" and "stop" come
// bare, so those two are recognised by their grammar: "stop" as soon as its four
// letters are in, "start" once a character follows its fourth number, or, when
// nothing follows, at the next pause in the input (flushAtPause).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrasim {

// sample: "sample NAME", NAME one of the samples (sampleSpectrum.h); its one
// argument is the Sample's number.
enum class CommandKind { start, stop, valves, savesafe, input, reboot, sample, unknown };

struct Command {
    CommandKind kind = CommandKind::unknown;
    std::vector<std::int32_t> arguments;
    std::string text;  // as received, without its line end

    bool operator==(const Command&) const = default;
};

class CommandParser {
public:
    void feed(std::string_view bytes);
    // The next complete command, if one is in.
    std::optional<Command> next();
    // At a pause in the input: a bare "start a b c d" whose last number might
    // still have continued is complete now.
    std::optional<Command> flushAtPause();
    bool hasPending() const { return !pending_.empty(); }

    // Text of a line without "\r\n" that grows past this is dropped as garbage,
    // so a peer that never ends a line cannot grow the buffer without bound.
    static constexpr std::size_t kMaxLineLength = 4096;

private:
    enum class StartParse { complete, endsAtLastNumber, incomplete, malformed };
    StartParse parseStart(std::size_t& length, std::vector<std::int32_t>& arguments) const;
    std::optional<Command> takeLine();
    Command take(CommandKind kind, std::size_t length, std::vector<std::int32_t> arguments);

    std::string pending_;
};

// Parses one line (without its line end) into a command; unknown when it is not
// one the instrument knows or its arguments do not fit.
Command parseCommandLine(std::string_view line);

}  // namespace kovrasim
