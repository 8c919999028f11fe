#pragma once
// The library's one-line text for a failure, on standard error: standard
// output keeps exactly the tool's messages with their codes, which scripts
// parse, and a user still reads why.

namespace kovraconsole {

// code: the failing call's result; 0 for the code the library stored.
void reportErrorText(int code);

}  // namespace kovraconsole
