#pragma once
// What the axes of a file are called: its own labels when its flags say it
// has them, else the names of its axis type codes. The codes of fxtype serve
// fztype as well (the published format gives Z the same units).
#include <string>

#include "spcReader/spcReader.h"

namespace kovraspc {

constexpr std::uint8_t wavenumberType = 1;     // fxtype: cm-1
constexpr std::uint8_t interferogramType = 1;  // fytype

// The name of a CSV's X column: the file's X label, or the unit of fxtype;
// "x" for arbitrary X.
std::string xColumnName(const kovra::spc::SpcContents& contents);
// The X axis of a plot: the same, but arbitrary X that counts the points from
// 0, as in this system's interferograms, is the "point index".
std::string xAxisName(const kovra::spc::SpcContents& contents);
// The Y axis: the file's Y label, or the name of fytype.
std::string yAxisName(const kovra::spc::SpcContents& contents);
// A subfile's Z value (subtime) with its unit: "1.5 s", "z 1.5" for arbitrary
// Z, "Label 1.5" with the file's Z label.
std::string zValueText(const kovra::spc::SpcContents& contents, float z);

}  // namespace kovraspc
