/*
 * Picks the text that names an axis or a Z value, in falling order of preference: the file's own
 * label, the name of the type code, and last a fallback. Labels go through displayText, so they
 * come back printable on one line. The plot's X name builds on the column name and differs from it
 * only for unlabelled X of type 0.
 */
#include "axisNames.h"

#include <cstdio>
#include <iterator>

#include "displayText.h"

namespace kovraspc {

namespace {

using kovra::spc::SpcContents;
using kovra::spc::XLayout;

// The units of the axis type codes, short, for a value beside them.
const char* unitSymbol(std::uint8_t type) {
    static const char* const symbols[] = {"",    "cm-1", "\xC2\xB5m", "nm",   "s",     "min",  "Hz", "kHz",
                                          "MHz", "M/z",  "ppm",       "days", "years", "cm-1", "eV"};
    // Codes 0 to 14 have an entry; a higher one gives the same empty text as 0, so callers need no
    // range check.
    return type < std::size(symbols) ? symbols[type] : "";
}

// 1024 points from ffirst 0 to flast 1023 count as an index. The fnpts > 0 test must come before
// fnpts - 1, which would wrap round at 0 points.
bool countsThePoints(const SpcContents& contents) {
    const kovra::spc::SpcMainHeader& h = contents.header;
    return contents.xLayout == XLayout::evenlySpaced && h.ffirst == 0.0 && h.fnpts > 0 &&
           h.flast == static_cast<double>(h.fnpts - 1);
}

// Labels whose X text is empty count as none, so the type code still names the axis.
bool hasXLabel(const SpcContents& contents) { return contents.axisLabels && !contents.axisLabels->x.empty(); }

}  // namespace

std::string xColumnName(const SpcContents& contents) {
    if (hasXLabel(contents)) return displayText(contents.axisLabels->x);
    const std::uint8_t type = contents.header.fxtype;
    if (type == 0) return "x";
    const char* name = kovra::spc::xTypeName(type);
    return name[0] != '\0' ? std::string(name) : "x (fxtype " + std::to_string(type) + ")";
}

std::string xAxisName(const SpcContents& contents) {
    if (!hasXLabel(contents) && contents.header.fxtype == 0)
        return countsThePoints(contents) ? "point index" : "x (arbitrary)";
    return xColumnName(contents);
}

std::string yAxisName(const SpcContents& contents) {
    if (contents.axisLabels && !contents.axisLabels->y.empty()) return displayText(contents.axisLabels->y);
    const std::uint8_t type = contents.header.fytype;
    const char* name = kovra::spc::yTypeName(type);
    return name[0] != '\0' ? std::string(name) : "value (fytype " + std::to_string(type) + ")";
}

std::string zValueText(const SpcContents& contents, float z) {
    char value[32];
    std::snprintf(value, sizeof value, "%.6g", static_cast<double>(z));
    if (contents.axisLabels && !contents.axisLabels->z.empty())
        return displayText(contents.axisLabels->z) + " " + value;
    const char* unit = unitSymbol(contents.header.fztype);
    if (unit[0] == '\0') return std::string("z ") + value;
    return std::string(value) + " " + unit;
}

}  // namespace kovraspc
