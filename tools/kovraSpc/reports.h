#pragma once
// The three things kovraSpc makes of a file: a report of its headers and
// subfiles, its values as CSV, and an SVG plot. Each writes the whole text
// to a string; the caller puts it where it goes.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "spcReader/spcReader.h"

namespace kovraspc {

// The main header fields by name, the layout, the log text, then a line per
// subfile: index, time, points, minimum, maximum, index of the largest
// magnitude.
void writeInfo(std::string& out, const std::string& fileName, std::size_t fileSize,
               const kovra::spc::SpcContents& contents);

// A header row, then one row per point: the X value and one column per
// subfile (or the one chosen); with an X array per subfile, an X column before
// each subfile's. Values as stored: a float prints as the shortest text that
// reads back to the same float, a scaled integer as the shortest text that
// reads back to its exact double. Shorter subfiles leave their cells empty.
// A large file's text goes out in pieces: given drain, it is called whenever
// out holds more than a mebibyte, and empties it.
void writeCsv(std::string& out, const kovra::spc::SpcContents& contents, std::optional<std::size_t> subfile,
              const std::function<void(std::string&)>& drain = {});

// Subfiles a plot draws at most; it names the others.
constexpr std::size_t maxPlottedTraces = 8;

// An SVG of the chosen subfile, else of the first maxPlottedTraces, or of all
// of them with drawAll.
void writePlot(std::string& out, const std::string& fileName, const kovra::spc::SpcContents& contents,
               std::optional<std::size_t> subfile, bool drawAll = false);

}  // namespace kovraspc
