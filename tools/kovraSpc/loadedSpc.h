#pragma once
// An SPC file in memory, parsed in place: the contents refer to the bytes
// held here.
#include <cstdio>
#include <string>

#include "fileBytes.h"
#include "spcReader/spcReader.h"

namespace kovraspc {

struct LoadedSpc {
    FileBytes bytes;
    kovra::spc::SpcContents contents;
};

// false with one line in error when the file cannot be read or is no SPC
// file this reader knows.
bool loadSpc(const std::string& path, LoadedSpc& loaded, std::string& error);

// The same, saying on err what a command says of its input file: the one
// line of a refusal ("kovraSpc: FILE: why"), or a line per warning of a file
// that was read ("kovraSpc: FILE: warning: what").
bool loadSpcOrSay(const std::string& path, LoadedSpc& loaded, std::FILE* err);

}  // namespace kovraspc
