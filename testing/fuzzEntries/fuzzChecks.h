#pragma once
// What every fuzz entry checks beyond the sanitizers: a broken promise of the
// library ends the process the way a crash does, so the fuzzer keeps the input.
namespace kovrafuzz {

// Prints what was expected to standard error and aborts when holds is false.
void expect(bool holds, const char* what);

// Routes the library's log lines to a listener that only checks them, so that
// every line is formatted as it is for a host that listens. The command target
// turns it on: its lines carry the instrument's text; the acquisition loop's
// carry numbers only and would cost most of its time. Harmless when repeated.
void listenToLog();

}  // namespace kovrafuzz
