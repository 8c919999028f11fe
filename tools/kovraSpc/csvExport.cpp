/*
 * Writes subfiles side by side as a comma-separated table: one header row, then one row per point
 * index. Common X fills the first column once; X of a subfile's own stands in a column before its
 * Y. Subfiles may differ in length, so cells past the end of a shorter one stay empty while their
 * commas are still written.
 */
#include <vector>

#include "axisNames.h"
#include "numberText.h"
#include "reports.h"

namespace kovraspc {

namespace {

using kovra::spc::SpcContents;
using kovra::spc::SpcSubfile;
using kovra::spc::XLayout;
using kovra::spc::YEncoding;

// The value is written at the width it was stored in: 0.1 held as a float is really
// 0.10000000149011612, and as a double it would need those digits.
void appendY(std::string& out, const SpcContents& contents, const SpcSubfile& subfile, std::size_t i) {
    const double y = contents.y(subfile, i);
    if (subfile.encoding == YEncoding::float32)
        appendShortest(out, static_cast<float>(y));  // exact: it was a float
    else
        appendShortest(out, y);
}

// X arrays hold floats; evenly spaced X is computed in double.
void appendX(std::string& out, const SpcContents& contents, const SpcSubfile& subfile, std::size_t i) {
    const double x = contents.x(subfile, i);
    if (contents.xLayout == XLayout::evenlySpaced)
        appendShortest(out, x);
    else
        appendShortest(out, static_cast<float>(x));
}

// A header cell, quoted where its text would otherwise split the row.
std::string cell(const std::string& text) {
    // The text a"b becomes "a""b". A line break needs no test here, because labels reach this
    // function through displayText, which escapes it.
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// chosen is used directly as an index, so it must lie below the number of subfiles.
void writeCsv(std::string& out, const SpcContents& contents, std::optional<std::size_t> chosen,
              const std::function<void(std::string&)>& drain) {
    std::vector<std::size_t> columns;
    if (chosen) {
        columns.push_back(*chosen);
    } else {
        for (std::size_t s = 0; s < contents.subfiles.size(); ++s) columns.push_back(s);
    }
    const bool xPerSubfile = contents.xLayout == XLayout::perSubfile;
    // The longest of the chosen subfiles gives the rows and the common X column.
    const SpcSubfile* longest = nullptr;
    for (std::size_t s : columns)
        if (longest == nullptr || contents.subfiles[s].points > longest->points) longest = &contents.subfiles[s];
    const std::size_t rows = longest != nullptr ? longest->points : 0;

    const std::string xName = xColumnName(contents);
    if (!xPerSubfile) out += cell(xName);
    // Two subfiles give "x,subfile 0,subfile 1" with common X, and "x 0,subfile 0,x 1,subfile 1"
    // with X of their own.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0 || !xPerSubfile) out += ',';
        if (xPerSubfile) out += cell(xName + " " + std::to_string(columns[c])) + ",";
        out += "subfile " + std::to_string(columns[c]);
    }
    out += '\n';

    for (std::size_t i = 0; i < rows; ++i) {
        if (!xPerSubfile) appendX(out, contents, *longest, i);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const SpcSubfile& subfile = contents.subfiles[columns[c]];
            if (c > 0 || !xPerSubfile) out += ',';
            if (xPerSubfile) {
                if (i < subfile.points) appendX(out, contents, subfile, i);
                out += ',';
            }
            if (i < subfile.points) appendY(out, contents, subfile, i);
        }
        out += '\n';
        // Tested after whole rows, once out passes 1 MiB. drain has to empty out, or it is called
        // again after every further row; what follows the last call stays in out for the caller.
        if (drain && out.size() > (std::size_t{1} << 20)) drain(out);
    }
}

}  // namespace kovraspc
