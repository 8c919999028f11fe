#pragma once
// The library's process-wide state, and the one way tests put it back.
//
// Everything an instrument needs is its Instrument's (acquisition/instrument.h);
// two instruments share nothing. What stays process-wide is what must: the
// default instrument, on which the handle-less functions act; the log; the
// sockets' one-time start; the library pin. Most of it outlives the static
// destructors, because a worker that is never stopped may still run while the
// process exits. Each file below says why its state is there; the list is
// where to look first, and what to extend when state is added.
//
// The default instrument
//  acquisition/instrumentRegistry.cpp  the default instrument (never
//                                 destroyed) and the addresses of the open
//                                 instruments, under their lock
//  acquisition/resultSlots.cpp    the default instrument's two result slots
//  acquisition/interferogramProcessing.cpp  the default instrument's
//                                 processing state (burst window, blend
//                                 weights, tapers)
//  api/spectrometerSettings.cpp   the settings block of the spectrometer_
//                                 family, constant-initialised, never destroyed
// The log
//  diagnostics/logCallback.cpp    the host's log callback under its lock, the
//                                 setters' gate, and per thread the deliveries
//                                 under way
//  diagnostics/logFile.cpp        the log file, under its lock
//  diagnostics/logSource.cpp      whether lines carry their instrument's
//                                 address, and per thread the instrument
//  acquisition/threadBase.cpp     "priority not raised" said once (atomic)
//  platform/posix/debugChannel.cpp  the log channel, read once at first use
//  platform/win32/standardOutput.cpp  "a write that may wait is under way"
//                                 (standard output is the process's)
// The sockets' one-time start
//  transport/win32/wilSocket.cpp  Winsock started once, and its lock
// The library pin
//  platform/{posix,win32}/libraryPin.cpp    the library pinned once
// The spectrum layer's cache
//  spectrum/transformWorkspace.cpp  the idle spectrum workspaces (FFT plans
//                                 and work arrays) under the pool's lock, never
//                                 destroyed; only a cache, nothing to reset
//
// Not shared: the last socket error (transport/{posix,win32}/wilLastError.cpp),
// "this thread is the library's worker" (platform/threadRole.cpp) and the
// message buffer of older C libraries (platform/posix/systemError.cpp) are per
// thread; the counter rate (platform/win32/clock.cpp) is the system's,
// read once. Writers that are given no staging array of their own (the
// benchmarks, the fuzz seeds, the tests) share output/multifileWriter.cpp's,
// and only tests lower its largest file size (limitFileSizeForTests); the
// acquisition's writers stage in their instrument's work area.
//
// Locks, in the order a thread takes them: an instrument's command lock, then
// its lifetime lock, then its worker's creation lock (acquisition/instrument.h).
// The short locks (a result slot, the streamer's run connection, the host
// event gate, the pending stops, the open addresses, the spectrometer address,
// Winsock's start, the log setters' gate, the spectrum workspace pool) are
// held for a copy, a flag or a system call, and no other lock is taken under
// them. The log callback's and
// the log file's locks come last: a line may be logged under any other lock,
// and nothing is taken under them (a host's callback must not call the library).

namespace kovra {

// For tests and benchmarks only, with no acquisition running (kovra_stop
// first): deletes the default instrument's streamer as a reboot would without
// talking to the instrument, gives the spectrometer_ settings their initial
// values and puts the default result slots' indices back to 0, as at load. Cases that run one after
// another in one process then start alike. What it leaves is either never
// reset by design (the worker thread), overwritten by the next use (the data
// file name, the burst window, the slots' contents, which a case
// that stores checks only as it stored them), or set back by the case through
// the exported functions (the log callback and file). A host has no way to
// call it, and the library never does.
void resetProcessStateForTests();

}  // namespace kovra
