// The SPC reader and kovraSpc's three outputs over arbitrary file bytes. The
// bytes sit in a buffer of exactly their size, so a read past them is a heap
// overflow for the sanitizer. A file the reader refuses has one line that
// says why; a file it takes has every subfile within its bytes, and the
// report, the CSV and the plot are made of it without fault.
#include <cstring>
#include <string>
#include <vector>

#include "fuzzChecks.h"
#include "fuzzEntries.h"
#include "reports.h"
#include "spcReader/spcReader.h"

namespace kovrafuzz {

namespace {

constexpr std::size_t maxInputBytes = 1u << 20;
// A CSV has a row per point of the longest subfile and a column per subfile:
// beyond this many cells an input only repeats what smaller ones showed.
constexpr std::size_t maxCsvCells = 1u << 18;

void checkWithinBytes(const kovra::spc::SpcContents& contents, std::size_t size) {
    const auto bytes = static_cast<std::int64_t>(size);
    for (const kovra::spc::SpcSubfile& subfile : contents.subfiles) {
        const std::int64_t valueSize = subfile.encoding == kovra::spc::YEncoding::int16 ? 2 : 4;
        expect(subfile.headerOffset >= 0 && subfile.headerOffset + 32 <= bytes, "a subfile header within the file");
        expect(subfile.yOffset >= subfile.headerOffset + 32 &&
                   subfile.yOffset + valueSize * static_cast<std::int64_t>(subfile.points) <= bytes,
               "a subfile's values within the file");
        if (subfile.xOffset >= 0)
            expect(subfile.xOffset + 4 * static_cast<std::int64_t>(subfile.points) <= subfile.yOffset,
                   "a subfile's X array before its values");
    }
    if (contents.sharedXOffset >= 0)
        expect(contents.sharedXOffset + 4 * static_cast<std::int64_t>(contents.header.fnpts) <= bytes,
               "the X array within the file");
}

// Every trace's path data is moves and lines to numbers: no "inf" or "nan"
// from a value beyond what the plot's arithmetic holds.
bool pathsHoldNumbersOnly(const std::string& svg) {
    for (std::size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
        const std::size_t start = svg.find(" d=\"", at);
        const std::size_t end = start == std::string::npos ? start : svg.find('"', start + 4);
        if (end == std::string::npos) return false;
        if (svg.find_first_not_of("ML0123456789.- ", start + 4) < end) return false;
    }
    return true;
}

}  // namespace

int fuzzSpcReader(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputBytes) return 0;
    const std::vector<unsigned char> bytes(data, data + size);
    const kovra::spc::SpcParse parsed = kovra::spc::parseSpc(bytes);
    if (!parsed.contents) {
        expect(!parsed.error.empty(), "a reason for a refused file");
        expect(parsed.error.find('\n') == std::string::npos, "a reason of one line");
        return 0;
    }
    const kovra::spc::SpcContents& contents = *parsed.contents;
    checkWithinBytes(contents, size);
    for (const std::string& warning : contents.warnings)
        expect(!warning.empty() && warning.find('\n') == std::string::npos, "a warning of one line");

    // Every value through the accessors: a read outside the bytes is the
    // sanitizer's to report.
    std::size_t rows = 0;
    volatile double sink = 0.0;
    for (const kovra::spc::SpcSubfile& subfile : contents.subfiles) {
        rows = subfile.points > rows ? subfile.points : rows;
        for (std::size_t i = 0; i < subfile.points; ++i) sink = contents.y(subfile, i) + contents.x(subfile, i);
    }
    (void)sink;

    std::string text;
    kovraspc::writeInfo(text, "fuzz.spc", size, contents);
    expect(!text.empty(), "an info report");
    text.clear();
    if (rows * contents.subfiles.size() <= maxCsvCells) {
        kovraspc::writeCsv(text, contents, std::nullopt);
        expect(!text.empty(), "a CSV header row at least");
        text.clear();
    }
    kovraspc::writePlot(text, "fuzz.spc", contents, std::nullopt);
    expect(text.find("</svg>\n") != std::string::npos, "a complete SVG");
    expect(pathsHoldNumbersOnly(text), "trace coordinates that are numbers");
    text.clear();
    kovraspc::writePlot(text, "fuzz.spc", contents, std::nullopt, true);
    expect(text.find("</svg>\n") != std::string::npos, "a complete SVG of every subfile");
    if (!contents.subfiles.empty()) {
        text.clear();
        kovraspc::writePlot(text, "fuzz.spc", contents, contents.subfiles.size() - 1);
        expect(text.find("</svg>\n") != std::string::npos, "a complete SVG of one subfile");
    }
    return 0;
}

}  // namespace kovrafuzz
