#pragma once
// The library's process-wide state: an inventory, with no code of its own.
//
// Everything an instrument needs is its Instrument's (acquisition/instrument.h):
// its streamer, its run (controls, work area, processing state, result slots),
// its worker, its data file name and its host events; two instruments share
// nothing. What stays process-wide is what must: the default instrument, on
// which the handle-less functions act; the log; the sockets' one-time start;
// the library pin. Most of it outlives the static destructors, because a
// worker that is never stopped may still run while the process exits. Each
// file below says why its state is there; the list is where to look first, and
// what to extend when state is added.
//
// The default instrument
//  acquisition/instrumentRegistry.cpp  the default instrument (never
//                                 destroyed, its run with it) and the
//                                 addresses of the open instruments, under
//                                 their lock
//  api/spectrometerSettings.cpp   the settings block of the spectrometer_
//                                 family, which acts on the default
//                                 instrument; constant-initialised, never
//                                 destroyed
// The log
//  diagnostics/logCallback.cpp    the host's log callback under its lock, the
//                                 setters' gate, and per thread the deliveries
//                                 under way
//  diagnostics/logFile.cpp        the log file, under its lock
//  diagnostics/logSource.cpp      whether lines carry their instrument's
//                                 address, and per thread the instrument
//  acquisition/acquisitionWorker.cpp  "priority not raised" said once (atomic)
//  platform/posix/debugChannel.cpp  the log channel, read once at first use
// The sockets' one-time start
//  transport/win32/wilSocket.cpp  Winsock started once, and its lock
// The library pin
//  platform/{posix,win32}/libraryPin.cpp    the library pinned once
// The spectrum layer's cache
//  spectrum/transformWorkspace.cpp  the idle spectrum workspaces (FFT plans
//                                 and work arrays) under the pool's lock, never
//                                 destroyed; only a cache, nothing to reset
//
// Not the library's to share: standard output is the process's, and its
// Windows writer keeps "a write that may wait is under way" with it
// (platform/win32/standardOutput.cpp); the largest file the SPC writers make
// (output/multifileWriter.cpp) is the format's 2^31 - 1 bytes, which only the
// tests lower. Per thread, not shared: the last socket error
// (transport/{posix,win32}/wilLastError.cpp), "this thread is the library's
// worker" (platform/threadRole.cpp) and the message buffer of older C libraries
// (platform/posix/systemError.cpp); the counter rate (platform/win32/clock.cpp)
// is the system's, read once.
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
//
// Tests put this state back between cases with reference::resetProcessState
// (testing/references/processReset.h); the library itself never does.
