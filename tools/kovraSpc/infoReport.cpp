/*
 * Builds a plain-text report of one file: the header fields, the log, then a table with a line per
 * subfile. writeInfo appends all of it to out, and the small functions above it turn flags,
 * encodings, dates and type codes into words. Whether the subfiles share one encoding is settled
 * once, before the Y line, and decides both that line and whether the table gets a last column.
 */
#include <cinttypes>
#include <string_view>
#include <vector>

#include "displayText.h"
#include "formattedText.h"
#include "numberText.h"
#include "reports.h"
#include "subfileStatistics.h"

namespace kovraspc {

namespace {

using kovra::spc::SpcContents;
using kovra::spc::XLayout;
using kovra::spc::YEncoding;

// Bit 0 has the first name: 0x84 has bits 2 and 7 set and gives "multifile, X arrays".
std::string flagNames(std::uint8_t flags) {
    static const char* const names[] = {"16-bit Y",  "chromatogram", "multifile",     "random Z",
                                        "ordered Z", "axis labels",  "X per subfile", "X arrays"};
    std::string text;
    for (int bit = 0; bit < 8; ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += names[bit];
    }
    return text.empty() ? "none" : text;
}

// The integers count as fractions scaled by 2^exponent, so the word width is taken off the
// exponent: 40 shows as 2^8 for 32-bit values, and 20 as 2^4 for 16-bit ones.
std::string encodingName(const kovra::spc::SpcSubfile& subfile) {
    switch (subfile.encoding) {
        case YEncoding::float32: return "32-bit floats";
        case YEncoding::int32: return "32-bit integers x 2^" + std::to_string(subfile.exponent - 32);
        case YEncoding::int16: return "16-bit integers x 2^" + std::to_string(subfile.exponent - 16);
    }
    return "";
}

// The packed collection time: minutes in bits 0-5, hours 6-10, day 11-15,
// month 16-19, year 20-31.
std::string dateText(std::uint32_t fdate) {
    // Zero stands for no date; unpacked it would read as year 0, month 0, day 0.
    if (fdate == 0) return "none";
    char text[32];
    // 0x7E837B9E prints as 2024-03-15 14:30. The fields are not range-checked, so a month of 0
    // prints as 00; the widest result is 16 characters.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", fdate >> 20, (fdate >> 16) & 0xFu,
                  (fdate >> 11) & 0x1Fu, (fdate >> 6) & 0x1Fu, fdate & 0x3Fu);
    return text;
}

// The number is shown in either case, so a code without a name is still reported. Such a code must
// come with an empty string, not null.
std::string typeText(unsigned code, const char* name) {
    return name[0] == '\0' ? std::to_string(code) : std::to_string(code) + " (" + name + ")";
}

// Whether the subfiles store their values in more than one way (a multifile
// gives each subfile its own exponent).
bool encodingsDiffer(const SpcContents& contents) {
    // The names are compared rather than the raw fields, so float subfiles that differ only in
    // exponent count as alike, while 16-bit ones with exponents 20 and 21 do not. With no subfiles
    // the loop body never runs, and front() is not called on an empty list.
    for (const kovra::spc::SpcSubfile& subfile : contents.subfiles)
        if (encodingName(subfile) != encodingName(contents.subfiles.front())) return true;
    return false;
}

// The log text a line at a time: CRLF and LF end lines, any other control
// byte (a CR of its own included) and any byte that is no UTF-8 is escaped.
void appendLog(std::string& out, const std::string& log) {
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string_view line(log.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // displayText also turns a zero byte into \x00; without that, %s would cut the line there.
        appendFormattedLine(out, "log: %s", displayText(line).c_str());
        // Steps over the newline, or past the end when there was none, which ends the loop. A
        // final newline thus adds no empty line: "a\r\nb\n" gives the two lines a and b, while a
        // blank line in the middle is kept.
        start = end + 1;
    }
}

}  // namespace

void writeInfo(std::string& out, const std::string& fileName, std::size_t fileSize, const SpcContents& contents) {
    const kovra::spc::SpcMainHeader& h = contents.header;
    appendFormattedLine(out, "file: %s (%" PRIu64 " bytes)", fileName.c_str(), static_cast<std::uint64_t>(fileSize));
    appendFormattedLine(out, "format: new, least significant byte first (fversn 0x%02X)", h.fversn);
    appendFormattedLine(out, "ftflgs: 0x%02X (%s)", h.ftflgs, flagNames(h.ftflgs).c_str());
    switch (contents.xLayout) {
        case XLayout::evenlySpaced: appendFormattedLine(out, "X: evenly spaced from ffirst to flast"); break;
        case XLayout::sharedArray:
            appendFormattedLine(out, "X: one array of %" PRIu32 " values for all subfiles", h.fnpts);
            break;
        case XLayout::perSubfile:
            if (contents.directoryOffset != 0)
                appendFormattedLine(out, "X: an array per subfile, subfile directory at offset %" PRId64,
                                    contents.directoryOffset);
            else
                appendFormattedLine(out, "X: an array per subfile, no subfile directory");
            break;
    }
    const bool differ = encodingsDiffer(contents);
    // With no subfiles neither Y line is written, since front() needs one.
    if (differ)
        appendFormattedLine(out, "Y: stored in more than one way (the last column of the subfile lines)");
    else if (!contents.subfiles.empty())
        appendFormattedLine(out, "Y: %s", encodingName(contents.subfiles.front()).c_str());
    appendFormattedLine(out, "fexper: %u", h.fexper);
    // In this layout fnpts is no point count; the counts stand in the table, one per subfile.
    if (contents.xLayout == XLayout::perSubfile)
        appendFormattedLine(out, "fnpts: %" PRIu32 " (the directory offset)", h.fnpts);
    else
        appendFormattedLine(out, "fnpts: %" PRIu32, h.fnpts);
    appendFormattedLine(out, "ffirst: %s", shortest(h.ffirst).c_str());
    appendFormattedLine(out, "flast: %s", shortest(h.flast).c_str());
    // The header's count is 0 here, so the number comes from the list of subfiles, with the bytes
    // left over after them.
    if (contents.subfilesCounted)
        appendFormattedLine(out,
                            "fnsub: 0 (never written: %" PRIu64 " complete subfiles found, %" PRId64
                            " bytes behind them)",
                            static_cast<std::uint64_t>(contents.subfiles.size()), contents.trailingBytes);
    else
        appendFormattedLine(out, "fnsub: %" PRIu32, h.fnsub);
    appendFormattedLine(out, "fxtype: %s", typeText(h.fxtype, kovra::spc::xTypeName(h.fxtype)).c_str());
    appendFormattedLine(out, "fytype: %s", typeText(h.fytype, kovra::spc::yTypeName(h.fytype)).c_str());
    appendFormattedLine(out, "fztype: %s", typeText(h.fztype, kovra::spc::xTypeName(h.fztype)).c_str());
    if (contents.axisLabels)
        appendFormattedLine(out, "axis labels: X \"%s\", Y \"%s\", Z \"%s\"",
                            displayText(contents.axisLabels->x).c_str(), displayText(contents.axisLabels->y).c_str(),
                            displayText(contents.axisLabels->z).c_str());
    appendFormattedLine(out, "fdate: %s", dateText(h.fdate).c_str());
    if (!h.fres.empty()) appendFormattedLine(out, "fres: %s", h.fres.c_str());
    if (!h.fsource.empty()) appendFormattedLine(out, "fsource: %s", h.fsource.c_str());
    appendFormattedLine(out, "fpeakpt: %u", h.fpeakpt);
    if (!h.fcmnt.empty()) appendFormattedLine(out, "fcmnt: %s", h.fcmnt.c_str());
    if (contents.hasLog) {
        appendFormattedLine(out, "flogoff: %" PRIu32 " (log text of %" PRIu64 " bytes)", h.flogoff,
                            static_cast<std::uint64_t>(contents.logText.size()));
        appendLog(out, contents.logText);
    } else {
        appendFormattedLine(out, "flogoff: 0 (no log block)");
    }

    appendFormattedLine(out, "subfiles: %" PRIu64, static_cast<std::uint64_t>(contents.subfiles.size()));
    if (contents.subfiles.empty()) return;
    // No newline yet, because the Y heading follows only when the encodings differ. The widths
    // must match those of both row patterns below, or the columns shift.
    appendFormatted(out, "%8s %14s %8s %16s %16s %9s", "index", "time", "points", "minimum", "maximum", "largest");
    out += differ ? "  Y\n" : "\n";
    const std::vector<SubfileStatistics> statistics = statisticsOfAll(contents);
    for (std::size_t index = 0; index < contents.subfiles.size(); ++index) {
        const kovra::spc::SpcSubfile& subfile = contents.subfiles[index];
        const SubfileStatistics& s = statistics[index];
        // Without statistics the row is still written, with dashes at the same widths, so that
        // each subfile keeps its line.
        if (!s.any) {
            appendFormatted(out, "%8" PRIu64 " %14s %8" PRIu32 " %16s %16s %9s", static_cast<std::uint64_t>(index),
                            shortest(subfile.subtime).c_str(), subfile.points, "-", "-", "-");
        } else {
            appendFormatted(out, "%8" PRIu64 " %14s %8" PRIu32 " %16.9g %16.9g %9" PRIu64,
                            static_cast<std::uint64_t>(index), shortest(subfile.subtime).c_str(), subfile.points,
                            s.minimum, s.maximum, static_cast<std::uint64_t>(s.largestAt));
        }
        if (differ) out += "  " + encodingName(subfile);
        out += '\n';
    }
}

}  // namespace kovraspc
