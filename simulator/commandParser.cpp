/*
 * Cuts commands out of a byte stream that may arrive in pieces of any size. feed() appends to
 * pending_, and next() takes one command from its front or gives nullopt while more bytes are
 * needed. Stop and start are recognised without a line end; other text waits for a line feed and
 * goes through parseCommandLine(). A start that ends exactly at its last digit could still grow,
 * so next() holds it back until more bytes settle it or flushAtPause() is called.
 */
#include "commandParser.h"

#include <cctype>
#include <limits>

#include "sampleSpectrum.h"

namespace kovrasim {
namespace {

constexpr std::string_view kStart = "start";
constexpr std::string_view kStop = "stop";
constexpr std::string_view kSample = "sample";

// The cast is needed because isdigit is undefined for negative char values.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads an optionally signed decimal number at text[pos]; false when there is
// none or it does not fit 32 bits. pos ends behind the last digit.
bool readNumber(std::string_view text, std::size_t& pos, std::int32_t& value) {
    // Works on a copy, so pos and value stay as they were on failure.
    std::size_t at = pos;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !isDigit(text[at])) return false;
    std::int64_t magnitude = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        // Lets 2147483648 through because -2147483648 fits; the positive one is refused below.
        // Leaving here also keeps a long run of digits from overflowing 64 bits.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(signedValue);
    pos = at;
    return true;
}

struct LineGrammar {
    std::string_view word;
    CommandKind kind;
    std::size_t argumentCount;
};

// Commands with a fixed count of numbers. sample takes a name instead and is handled apart.
constexpr LineGrammar kLineCommands[] = {
    {"valves", CommandKind::valves, 3},
    {"savesafe", CommandKind::savesafe, 4},
    {"input", CommandKind::input, 1},
    {"reboot", CommandKind::reboot, 0},
};

}  // namespace

// An early return leaves kind as a new Command has it, with the line kept in text. "valves 1 0 1"
// gives three arguments; "valves 1 0" has too few and gives none.
Command parseCommandLine(std::string_view line) {
    Command command;
    command.text = std::string(line);
    std::size_t wordEnd = line.find(' ');
    std::string_view word = line.substr(0, wordEnd);
    if (word == kSample) {
        if (wordEnd == std::string_view::npos) return command;
        if (std::optional<Sample> sample = sampleNamed(line.substr(wordEnd + 1))) {
            command.kind = CommandKind::sample;
            command.arguments = {static_cast<std::int32_t>(*sample)};
        }
        return command;
    }
    for (const LineGrammar& grammar : kLineCommands) {
        if (word != grammar.word) continue;
        std::vector<std::int32_t> arguments;
        std::size_t pos = word.size();
        while (pos < line.size()) {
            // A number must end at a blank or at the end of the line, so "input 3x" is not
            // accepted.
            if (line[pos] != ' ') return command;
            while (pos < line.size() && line[pos] == ' ') ++pos;
            if (pos == line.size()) break;  // trailing blanks
            std::int32_t value = 0;
            if (!readNumber(line, pos, value)) return command;
            arguments.push_back(value);
        }
        if (arguments.size() != grammar.argumentCount) return command;
        command.kind = grammar.kind;
        command.arguments = std::move(arguments);
        return command;
    }
    return command;
}

void CommandParser::feed(std::string_view bytes) { pending_.append(bytes); }

// Copies the bytes out before erasing them; views into pending_ are invalid afterwards.
Command CommandParser::take(CommandKind kind, std::size_t length, std::vector<std::int32_t> arguments) {
    Command command{kind, std::move(arguments), pending_.substr(0, length)};
    pending_.erase(0, length);
    return command;
}

// Needs pending_ to begin with "start". length is set once four numbers are read and ends behind
// the last digit, so a line end stays for next() to drop. "start 4 1000 1 0" gives
// endsAtLastNumber with length 16, as more digits may follow; with a line end behind it, it is
// complete.
CommandParser::StartParse CommandParser::parseStart(std::size_t& length, std::vector<std::int32_t>& arguments) const {
    std::string_view text = pending_;
    std::size_t pos = kStart.size();
    arguments.clear();
    for (int i = 0; i < 4; ++i) {
        if (pos == text.size()) return StartParse::incomplete;
        if (text[pos] != ' ') return StartParse::malformed;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos == text.size()) return StartParse::incomplete;
        std::size_t numberStart = pos;
        std::int32_t value = 0;
        if (!readNumber(text, pos, value)) {
            // A lone sign may still be followed by its digits.
            bool onlySign = numberStart + 1 == text.size() && (text[numberStart] == '-' || text[numberStart] == '+');
            return onlySign ? StartParse::incomplete : StartParse::malformed;
        }
        arguments.push_back(value);
    }
    length = pos;
    return pos == text.size() ? StartParse::endsAtLastNumber : StartParse::complete;
}

std::optional<Command> CommandParser::takeLine() {
    std::size_t lineFeed = pending_.find('\n');
    if (lineFeed == std::string::npos) {
        // Without a limit, a line that never ends would keep pending_ growing.
        if (pending_.size() > kMaxLineLength) {
            std::size_t length = pending_.size();
            return take(CommandKind::unknown, length, {});
        }
        return std::nullopt;
    }
    std::size_t lineLength = lineFeed;
    if (lineLength > 0 && pending_[lineLength - 1] == '\r') --lineLength;
    Command command = parseCommandLine(std::string_view(pending_).substr(0, lineLength));
    // Erased after parsing, because the line was a view into pending_; the command holds its own
    // copy.
    pending_.erase(0, lineFeed + 1);
    return command;
}

std::optional<Command> CommandParser::next() {
    // Line ends left behind by a bare command, and empty lines, carry nothing.
    std::size_t blanks = pending_.find_first_not_of("\r\n");
    pending_.erase(0, blanks == std::string::npos ? pending_.size() : blanks);
    if (pending_.empty()) return std::nullopt;

    std::string_view text = pending_;
    // Taken as soon as its four letters are there; what follows stays pending for the next call.
    if (text.starts_with(kStop)) return take(CommandKind::stop, kStop.size(), {});
    if (text.starts_with(kStart)) {
        std::size_t length = 0;
        std::vector<std::int32_t> arguments;
        switch (parseStart(length, arguments)) {
            case StartParse::complete: return take(CommandKind::start, length, std::move(arguments));
            // Nothing is erased, so the next call reads the same start again with the bytes added
            // since.
            case StartParse::endsAtLastNumber:
            case StartParse::incomplete: return std::nullopt;
            case StartParse::malformed: break;  // a line of its own
        }
    } else if (kStart.starts_with(text) || kStop.starts_with(text)) {
        return std::nullopt;  // the rest of the word is still on its way
    }
    return takeLine();
}

// Gives out a start that has its four numbers and nothing behind them. An incomplete one, such as
// "start 4 1000", stays pending, as do other commands.
std::optional<Command> CommandParser::flushAtPause() {
    if (!pending_.starts_with(kStart)) return std::nullopt;
    std::size_t length = 0;
    std::vector<std::int32_t> arguments;
    if (parseStart(length, arguments) != StartParse::endsAtLastNumber) return std::nullopt;
    return take(CommandKind::start, length, std::move(arguments));
}

}  // namespace kovrasim
