/*
 * Turns a Behaviour into one line of key=value words and back, and arbitrary bytes into tokens
 * that hold no separator. Both directions share the name tables and have to agree on the key
 * spellings, so encodeBehaviour and applyField change together. Decoding cuts the text into views,
 * hands each field to applyField, and gives up the whole behaviour at the first failure. Nothing
 * is kept between calls.
 */
#include "controlProtocol.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "sampleSpectrum.h"

namespace kovrasim::control {
namespace {

// Every field of a behaviour travels over the channel. A field added to the
// structures must be added to encodeBehaviour and applyField as well; the
// sizes catch most additions.
static_assert(sizeof(StreamBehaviour) == 56, "a new StreamBehaviour field: add it to the control protocol");
// The terms stand for the two enums, the vector of inputs, the reply string and the stream part.
// The vector and string sizes belong to the standard library, so the sum holds only for a library
// and word size that lay them out this way.
static_assert(sizeof(Behaviour) == 8 + 24 + 32 + sizeof(StreamBehaviour),
              "a new Behaviour field: add it to the control protocol");

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Each of these has a meaning in the grammar: space, comma, equals sign and semicolon separate, %
// opens an escape and a lone - is the empty string. With - reserved, the one-character text "-"
// travels as %2D and cannot be mistaken for the empty one.
constexpr std::string_view kReserved = " %-,;=";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The whole text has to be the number: from_chars stops at the first character that does not fit,
// so for "12x" end falls short and the result is nullopt. Leading spaces, a plus sign and values
// too large for Number are refused too.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

template <typename Enum>
using Names = std::initializer_list<std::pair<std::string_view, Enum>>;

// The tables serve both directions, so a new enumerator needs its entry here to be written and
// read.
const Names<Greeting> kGreetings = {{"ready", Greeting::ready},
                                    {"none", Greeting::none},
                                    {"wrong", Greeting::wrong},
                                    {"split", Greeting::split},
                                    {"prefixed", Greeting::prefixed}};
const Names<Reply> kReplies = {{"ok", Reply::ok},
                               {"error", Reply::error},
                               {"none", Reply::none},
                               {"ok-and-error", Reply::okAndError}};
const Names<FrameChunking> kChunkings = {{"header-then-payload", FrameChunking::headerThenPayload},
                                         {"whole-frame", FrameChunking::wholeFrame},
                                         {"byte-by-byte", FrameChunking::byteByByte}};

template <typename Enum>
std::string nameOf(Enum value, Names<Enum> names) {
    for (const auto& [name, entry] : names)
        if (entry == value) return std::string(name);
    return "?";
}

template <typename Enum>
std::optional<Enum> enumOf(std::string_view text, Names<Enum> names) {
    for (const auto& [name, entry] : names)
        if (text == name) return entry;
    return std::nullopt;
}

// Returns one part more than there are separators, so empty text gives one empty part and "a,,b"
// gives three. The parts are views into text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return parts;
        begin = end + 1;
    }
}

std::string inputsText(const std::vector<unsigned>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ';';
        text += std::to_string(values[i]);
    }
    return text;
}

// "3;5" becomes 3, 5 and fourteen zeros. Empty text fails, because its single empty part is not a
// number, and so do more than 16 values. The target is replaced only once everything has parsed.
bool readInputs(std::string_view text, std::vector<unsigned>& values) {
    std::vector<unsigned> parsed;
    for (std::string_view part : split(text, ';')) {
        auto value = parseNumber<unsigned>(part);
        if (!value) return false;
        parsed.push_back(*value);
    }
    if (parsed.size() > 16) return false;
    parsed.resize(16, 0);
    values = std::move(parsed);
    return true;
}

bool flag(std::string_view text, bool& target) {
    if (text != "0" && text != "1") return false;
    target = text == "1";
    return true;
}

// Both limits are allowed values, and target keeps its old value on failure. Callers name Number
// explicitly, since a literal 0 next to a std::size_t target would make deduction conflict.
template <typename Number>
bool number(std::string_view text, Number& target, Number lowest, Number highest) {
    auto value = parseNumber<Number>(text);
    if (!value || *value < lowest || *value > highest) return false;
    target = *value;
    return true;
}

template <typename Enum>
bool named(std::string_view text, Enum& target, Names<Enum> names) {
    auto value = enumOf(text, names);
    if (!value) return false;
    target = *value;
    return true;
}

bool applyField(std::string_view key, std::string_view value, Behaviour& behaviour) {
    StreamBehaviour& stream = behaviour.stream;
    if (key == "greeting") return named(value, behaviour.greeting, kGreetings);
    if (key == "reply") return named(value, behaviour.reply, kReplies);
    if (key == "inputs") return readInputs(value, behaviour.inputValues);
    if (key == "input-reply") {
        auto text = decodeToken(value);
        if (!text) return false;
        behaviour.inputReplyOverride = *text;
        return true;
    }
    if (key == "scan-interval") return number<int>(value, stream.scanIntervalMs, 0, 600000);
    if (key == "burst-index") return number<int>(value, stream.burstIndex, 0, 1 << 20);
    if (key == "chunking") return named(value, stream.chunking, kChunkings);
    if (key == "frames-per-start") return number<int>(value, stream.framesPerStart, 0, 1 << 20);
    if (key == "silent") return flag(value, stream.silent);
    if (key == "close-mid-frame") return flag(value, stream.closeMidFrame);
    if (key == "reset-mid-frame") return flag(value, stream.resetMidFrame);
    if (key == "close-after-frames") return number<int>(value, stream.closeAfterFrames, 0, 1 << 20);
    if (key == "stall-before-frame") return number<int>(value, stream.stallBeforeFrameMs, 0, 600000);
    if (key == "garbage") {
        // Parsed as unsigned, "-1" fails outright instead of wrapping to a huge count.
        return number<std::size_t>(value, stream.garbageBeforeFrame, 0, std::size_t{kMaxOversizedFrameBytes});
    }
    if (key == "bad-header") return flag(value, stream.badHeaderBeforeFrame);
    if (key == "oversized-frame") {
        return number<std::int32_t>(value, stream.oversizedFrameBytes, 0, kMaxOversizedFrameBytes);
    }
    if (key == "sample") {
        auto sample = sampleNamed(value);
        if (!sample) return false;
        stream.sample = *sample;
        return true;
    }
    return false;
}

}  // namespace

std::string encodeToken(std::string_view bytes) {
    if (bytes.empty()) return "-";
    std::string token;
    token.reserve(bytes.size());
    for (char c : bytes) {
        // Without the cast, a byte from 0x80 up is negative where char is signed, and the shift
        // below would index before the digit table. A line feed, 0x0A, gives digits 0 and 10,
        // hence "%0A", so no token can break a line.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && kReserved.find(c) == std::string_view::npos) {
            token.push_back(c);
        } else {
            token.push_back('%');
            token.push_back(kHexDigits[byte >> 4]);
            token.push_back(kHexDigits[byte & 0xF]);
        }
    }
    return token;
}

std::optional<std::string> decodeToken(std::string_view token) {
    if (token == "-") return std::string();
    if (token.empty()) return std::nullopt;
    std::string bytes;
    bytes.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (c != '%') {
            if (kReserved.find(c) != std::string_view::npos) return std::nullopt;
            bytes.push_back(c);
            continue;
        }
        // For "%4" at i = 0, 2 >= 2 refuses it; "%41" has size 3 and passes.
        if (i + 2 >= token.size()) return std::nullopt;  // a cut escape
        const int high = hexValue(token[i + 1]);
        const int low = hexValue(token[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return bytes;
}

std::string encodeBehaviour(const Behaviour& behaviour) {
    const StreamBehaviour& stream = behaviour.stream;
    // The input reply may hold any bytes, commas and spaces included, so it alone goes through
    // encodeToken.
    return "greeting=" + nameOf(behaviour.greeting, kGreetings) + ",reply=" + nameOf(behaviour.reply, kReplies) +
           ",inputs=" + inputsText(behaviour.inputValues) +
           ",input-reply=" + encodeToken(behaviour.inputReplyOverride) +
           ",scan-interval=" + std::to_string(stream.scanIntervalMs) +
           ",burst-index=" + std::to_string(stream.burstIndex) + ",chunking=" + nameOf(stream.chunking, kChunkings) +
           ",frames-per-start=" + std::to_string(stream.framesPerStart) + ",silent=" + (stream.silent ? "1" : "0") +
           ",close-mid-frame=" + (stream.closeMidFrame ? "1" : "0") +
           ",reset-mid-frame=" + (stream.resetMidFrame ? "1" : "0") +
           ",close-after-frames=" + std::to_string(stream.closeAfterFrames) +
           ",stall-before-frame=" + std::to_string(stream.stallBeforeFrameMs) +
           ",garbage=" + std::to_string(stream.garbageBeforeFrame) +
           ",bad-header=" + (stream.badHeaderBeforeFrame ? "1" : "0") +
           ",oversized-frame=" + std::to_string(stream.oversizedFrameBytes) +
           ",sample=" + std::string(sampleName(stream.sample));
}

std::optional<Behaviour> decodeBehaviour(std::string_view text) {
    Behaviour behaviour;
    // split would return one empty field here, which has no equals sign and would fail; empty text
    // means all defaults instead.
    if (text.empty()) return behaviour;
    for (std::string_view field : split(text, ',')) {
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        // A key given twice is applied twice, so the last value stands.
        if (!applyField(field.substr(0, equals), field.substr(equals + 1), behaviour)) return std::nullopt;
    }
    return behaviour;
}

std::vector<std::string_view> splitWords(std::string_view line) { return split(line, ' '); }

}  // namespace kovrasim::control
