#pragma once
// Whether standard output is a terminal (a console window on Windows). Only
// there can the progress line overwrite itself in place; into a pipe or a file
// the backspaces would pile up, so there each interferogram gets a line.

namespace kovraconsole {

bool standardOutputIsTerminal();

}  // namespace kovraconsole
