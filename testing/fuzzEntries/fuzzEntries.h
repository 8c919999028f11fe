#pragma once
// The fuzz targets' entry functions. The libFuzzer programs and the regression
// test call these same functions, so an input kept from a fuzz run replays
// exactly what found the fault. Each returns 0 (libFuzzer's "input taken");
// a broken promise aborts (fuzzChecks.h), a memory or undefined-behaviour
// fault is the sanitizers' to report.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kovrafuzz {

// The scan-notifier and frame search, the header checks, the byte swap and
// the split of every accepted frame, over the input as received bytes in a
// buffer of exactly its size.
int fuzzStreamDecoder(const std::uint8_t* data, std::size_t size);

// A whole acquisition run (kovra::runAcquisition) against a scripted instrument that
// greets, waits for "start" and then plays the input (scriptedInput.h).
// Options byte: bits 0-1 files (0: no limit, the end of the script ends the
// run), bits 2-3 scans - 1 (0 to 2, so also a scans value below 1), bits 4-5
// the scan delay (none, none, 15 ms, 20001 ms: longer than the dead-man time),
// bit 6 the host's events given, bit 7 a flood: behind the input's script the
// stream once more, repeated until the receive buffer has filled twice, in
// reads of 1000 bytes (the overflow guard's case). A flood costs milliseconds
// where other inputs cost microseconds; the fuzz scripts scale each input's
// share of the fuzzing time by its cost.
int fuzzAcquisitionLoop(const std::uint8_t* data, std::size_t size);

// connect() with its greeting check, then commands and their replies through
// waitForOK, against a scripted instrument that plays the input
// (scriptedInput.h) from the moment the connection opens. Options byte: bits
// 0-1 the count of commands after the greeting (0 to 3), each sent as
// kovra_sendCommand does: drain, send, waitForOK.
int fuzzCommandReplies(const std::uint8_t* data, std::size_t size);

// The SPC reader over the input as a file's bytes, then kovraSpc's info
// report, CSV and plots of what it read.
int fuzzSpcReader(const std::uint8_t* data, std::size_t size);

// kovra_computeSpectrum with settings and values from the input. Bytes 0-3:
// apodization, phase correction, sweeps and zero filling, each a byte modulo
// its range widened by one on both sides (so also values out of range); 4-5
// zpd (bit 7 of byte 4: -1, else the 15 bits less 2); 6 flags: bit 0 the laser
// wavenumber from byte 7 (else the default), bit 1 the range from bytes 10-11
// (else none), bit 2 a struct size less 8, bit 3 the capacity from byte 12
// (else room for every point); 8-9 sampling interval and phase resolution
// (each an edge value or the typical one scaled by the byte); 13 more flags:
// null settings, values, wavenumbers or phase, bit 6 the values as raw
// doubles (else 16-bit samples). The rest: the values.
int fuzzComputeSpectrum(const std::uint8_t* data, std::size_t size);

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    std::string_view name;  // the fuzzer's program and its corpus and regression folders
    FuzzEntry entry;
};

std::span<const FuzzTarget> fuzzTargets();

}  // namespace kovrafuzz
