#pragma once
// The library's process-wide state, and the one way tests put it back.
//
// The exported functions take no handle: a host talks to one instrument per
// process, so what the entry points keep between calls is process-wide. Most
// of it also outlives the static destructors, because a worker that is never
// stopped may still run while the process exits. Each file below says why its
// state is there; the list is where to look first, and what to extend when
// state is added.
//
//  api/streamerRegistry.cpp       the one streamer (atomic pointer) and the
//                                 command and lifetime locks, never destroyed
//  api/spectrometerSettings.cpp   the settings block of the spectrometer_
//                                 family, constant-initialised, never destroyed
//  api/acquisitionParameters.cpp  what kovra_start stores for the worker
//  api/acquisitionGuard.cpp       "a calibration scan is running" (atomic)
//  api/pendingStop.cpp            the stops waiting for the command lock, and
//                                 the event that tells the lock's holder so
//  acquisition/scanThreadInstance.cpp  the one worker thread, created by the
//                                 first kovra_start and never deleted, and its
//                                 creation lock
//  acquisition/resultSlots.cpp    the two result slots and the write and read
//                                 indices (atomics; only the loop writes them)
//  acquisition/interferogramProcessing.cpp  the burst window and blend weights
//                                 of the last recomputing call and the taper
//                                 tables (one run at a time uses them)
//  acquisition/threadBase.cpp     "priority not raised" said once (atomic)
//  output/multifileWriter.cpp     the float staging array (one writer at a
//                                 time) and the largest file size, which only
//                                 tests lower (limitFileSizeForTests)
//  spectrum/transformWorkspace.cpp  the idle spectrum workspaces (FFT plans
//                                 and work arrays) under the pool's lock, never
//                                 destroyed; only a cache, nothing to reset
//  diagnostics/logCallback.cpp    the host's log callback under its lock, the
//                                 setters' gate, and per thread the deliveries
//                                 under way
//  diagnostics/logFile.cpp        the log file, under its lock
//  transport/systemSocketPort.cpp the system socket port (no state of its own)
//  transport/{posix,win32}/wilReceive.cpp   the readiness-check lock
//  transport/{posix,win32}/wilLastError.cpp the last socket error, per thread
//  transport/win32/wilSocket.cpp  Winsock started once, and its lock
//  platform/threadRole.cpp        "this thread is the library's worker", per
//                                 thread
//  platform/{posix,win32}/libraryPin.cpp    the library pinned once
//  platform/posix/systemError.cpp the message buffer of older C libraries,
//                                 per thread
//  platform/win32/standardOutput.cpp  "a write that may wait is under way"
//  platform/posix/debugChannel.cpp, platform/win32/clock.cpp  read once at
//                                 first use (the log channel, the counter rate)
//
// Locks, in the order a thread takes them: the command lock, then the
// streamer's lifetime lock, then the worker's creation lock. The short locks
// (a result slot, the streamer's run connection, the host event gate, the
// pending stops, the spectrometer address, the readiness check, Winsock's
// start, the log setters' gate, the spectrum workspace pool) are held for a copy, a flag or a system call,
// and no other lock is taken under them. The log callback's and the log
// file's locks come last: a line may be logged under any other lock, and
// nothing is taken under them (a host's callback must not call the library).

namespace kovra {

// For tests and benchmarks only, with no acquisition running (kovra_stop
// first): deletes the streamer as a reboot would without talking to the
// instrument, gives the spectrometer_ settings their initial values and puts
// the result slots' indices back to 0, as at load. Cases that run one after
// another in one process then start alike. What it leaves is either never
// reset by design (the worker thread), overwritten by the next use (the
// acquisition parameters, the burst window, the slots' contents, which a case
// that stores checks only as it stored them), or set back by the case through
// the exported functions (the log callback and file). A host has no way to
// call it, and the library never does.
void resetProcessStateForTests();

}  // namespace kovra
