# SPDX-License-Identifier: MIT
"""Instrument: the connection to one instrument, its commands, calibration
scans and acquisitions. Each Instrument has a handle of the library's own, so
a process may have any number of them, one per address."""
import atexit
import ctypes
import math
import os
import threading
import time
import weakref
from typing import Any, Iterator, NamedTuple, Optional, Tuple, TypeVar, Union

from . import _library
from ._codes import Code
from ._errors import KovraError, check, error_for, error_text
from ._values import new_values
from ._waiting import call_in_slices, slice_seconds

_reply_size = 10001  # the library passes on at most 10000 bytes of a reply


class Interferogram(NamedTuple):
    """One interferogram of an acquisition, as Instrument.acquire hands it out.

    number: its number within the run: 0, 1, 2, ... (a gap shows that the
    loop was late for some; the file has them all).
    timestamp: the instrument's clock when it was taken, in milliseconds
    (an unsigned 32-bit count).
    values: its 2 x points float64 values, the forward half first: a
    numpy.ndarray when numpy can be imported, else an array.array('d').
    """

    number: int
    timestamp: int
    values: Any

    def spectrum(self, **settings: Any) -> Any:
        """The spectrum of these values: kovra.spectrum(self.values, **settings),
        a kovra.Spectrum."""
        from ._spectrum import spectrum
        return spectrum(self.values, **settings)


Interferogram.number.__doc__ = "The interferogram's number within its run: 0, 1, 2, ..."
Interferogram.timestamp.__doc__ = "Milliseconds of the instrument's clock (an unsigned 32-bit count)"
Interferogram.values.__doc__ = ("2 x points float64 values, the forward half first (numpy.ndarray, or "
                                "array.array('d') without numpy)")


_Closed = TypeVar("_Closed", bound="_ClosedOnExit")


class _ClosedOnExit:
    """A context manager whose exit, like its garbage collection, closes it."""

    def close(self) -> None:
        raise NotImplementedError

    def __enter__(self: _Closed) -> _Closed:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


class Instrument(_ClosedOnExit):
    """Instrument(address, *, connect=True): the instrument at address.

    address: "a.b.c.d" or "a.b.c.d:port" (port 443 when none is given).
    connect: True connects at once (KovraError when that fails: 42829 when
    nothing listens, 2 when no greeting comes within 10 s); False leaves the
    connection to the first call that needs it.

    A context manager: leaving it stops a run, disconnects and frees what the
    library holds for it. Ctrl-C during any of its waits ends the wait at once.

    Any number of Instruments may be open at once, each for its own address:
    one for an address that an open Instrument has ("a.b.c.d" is
    "a.b.c.d:443") raises KovraError with code 22 (Code.INSTRUMENT_IN_USE),
    an address that is not one KovraError with code 32774.
    """

    def __init__(self, address: str, *, connect: bool = True) -> None:
        if not isinstance(address, str):
            raise TypeError("address must be a str, not %s" % type(address).__name__)
        self.address = address
        self._closed = True
        self._acquisition = None
        # Guards _closed and _uses: the library's instrument is freed once the
        # Instrument is closed and no call into it runs any more (a call that
        # Ctrl-C interrupted goes on on its helper thread until it returns).
        # Only the first close marks it closed, so the count reaches 0 after
        # it exactly once.
        self._lock = threading.Lock()
        self._uses = 0
        handle = _library.handle()
        result = _library.kovra_openInstrument(address.encode("ascii", "replace"), ctypes.byref(handle))
        if result == Code.WIL_BAD_DOTTED:
            raise KovraError(result, "not an instrument address (a.b.c.d or a.b.c.d:port): %r" % address)
        if result == Code.INSTRUMENT_IN_USE:
            raise KovraError(result, "the instrument at %s is open already: one Instrument per address" % address)
        check(result)
        self._handle = handle
        self._closed = False
        _open.add(self)
        if connect:
            try:
                self._connect()
            except BaseException:
                self.close()
                raise

    def __repr__(self) -> str:
        return "Instrument(%r)%s" % (self.address, " (closed)" if self._closed else "")

    def close(self) -> None:
        """Stops a run, disconnects and frees the library's instrument; its
        address may then be opened again. Returns at once also while an
        interrupted call (Ctrl-C during a connect or a command) still waits in
        the library: the stop ends that wait, and the instrument is freed when
        the call has returned."""
        if getattr(self, "_closed", True):
            return
        acquisition = self._running_acquisition()
        try:
            if acquisition is not None:
                acquisition.close()
        finally:
            with self._lock:
                first = not self._closed  # a close on another thread may have come first
                self._closed = True
                if first:
                    self._uses += 1  # the close's own, so that no other use frees it under the stop
                busy = self._uses > 1
            if first:
                _open.discard(self)
                try:
                    if busy:
                        _library.kovra_instrumentStop(self._handle)
                finally:
                    self._end_use()

    def _begin_use(self):
        """Marks a call into the library's instrument; False once closed."""
        with self._lock:
            if self._closed:
                return False
            self._uses += 1
            return True

    def _end_use(self):
        with self._lock:
            self._uses -= 1
            last = self._closed and self._uses == 0
        if last:
            self._free()

    def _free(self):
        _library.kovra_closeInstrument(self._handle)

    def _check_open(self):
        if self._closed:
            raise ValueError("the Instrument for %s is closed" % self.address)

    def _call(self, function, *arguments):
        """function(handle, *arguments) on a helper thread (call_in_slices),
        counted as a use of the library's instrument; raises KovraError for a
        result that is not 0."""
        if not self._begin_use():
            self._check_open()

        def counted():
            try:
                return function(self._handle, *arguments)
            finally:
                self._end_use()

        return check(call_in_slices(counted), self._handle)

    def _connect(self):
        """Connects when not connected; the library returns at once when it is."""
        self._call(_library.kovra_instrumentConnect)

    def command(self, text: Union[str, bytes]) -> str:
        """Sends text exactly as given (add "\\r\\n" where the instrument
        expects it) and returns the reply. A reply without "OK" (3: none came
        within 5 s; 4: "ERROR") raises KovraError."""
        data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        self._connect()
        reply = ctypes.create_string_buffer(_reply_size)
        self._call(_library.kovra_instrumentSendCommand, data, reply, _reply_size)
        return reply.value.decode("utf-8", "replace")

    def calibrate(self, points: int, gain: int = 0) -> Tuple[int, int]:
        """A calibration scan of points points: (skip, zpd), the points to skip
        ahead of the centre burst (zpd - 256, at least 0) and its index."""
        self._connect()
        skip = ctypes.c_int(0)
        zpd = ctypes.c_int(0)
        self._call(_library.kovra_instrumentCalibrationScan, int(points), int(gain), ctypes.byref(skip),
                   ctypes.byref(zpd))
        return skip.value, zpd.value

    def acquire(self, points: int, *, scans: int = 1, gain: int = 0, skip: Optional[int] = None, count: int = 0,
                file: Union[str, bytes, "os.PathLike[str]", None] = None,
                timeout: float = 30.0) -> "Acquisition":
        """Starts an acquisition and returns an iterator of Interferogram, one
        as each arrives.

        points: as in the instrument's start command; each interferogram has
        2 x points values. count: interferograms to take, 0 until the loop is
        left. skip: leading points to skip; None takes them from a calibration
        scan of points first. file: a path for the SPC multifile that receives
        every interferogram. timeout: seconds without an interferogram after
        which TimeoutError is raised.

        Leaving the loop (break, an exception, Ctrl-C, garbage collection) or
        close() stops the run and closes the file. A run that ends on an error
        raises KovraError with the library's code. Interferograms that arrive
        faster than the loop takes them are in the file, but only the newest
        is handed out: their numbers then show the gap.
        """
        self._check_open()
        if self._running_acquisition() is not None:
            raise error_for(Code.ACQUISITION_RUNNING, self._handle)
        acquisition = Acquisition(self, points, scans, gain, skip, count, file, timeout)
        # Weak: an acquisition that its loop has dropped is collected, and
        # that stops its run.
        self._acquisition = weakref.ref(acquisition)
        return acquisition

    def _running_acquisition(self):
        return self._acquisition() if self._acquisition is not None else None


class Acquisition(_ClosedOnExit):
    """The iterator of Instrument.acquire; close() (or leaving a with block)
    stops its run. close() may come from any thread: an iteration that goes on
    meanwhile on another thread ends within a wait slice (StopIteration)."""

    def __init__(self, instrument, points, scans, gain, skip, count, file, timeout):
        self._closed = True
        # Guards _users and the destruction of the events: they are destroyed
        # once the run is stopped and no iteration can still use them.
        self._lock = threading.Lock()
        self._users = 0
        self._stopped = False
        points = int(points)
        if points < 1:
            raise ValueError("points must be 1 or more, not %d" % points)
        if not timeout > 0:
            raise ValueError("timeout must be above 0 seconds, not %r" % (timeout,))
        self._instrument = instrument
        self._values = 2 * points
        self._timeout = float(timeout)
        self._last_number = None
        self._number = ctypes.c_int(0)
        self._timestamp = ctypes.c_int(0)
        instrument._connect()
        if skip is None:
            skip, _ = instrument.calibrate(points, gain)
        name = os.fspath(file) if file is not None else None
        if isinstance(name, bytes):
            name = os.fsdecode(name)
        events = [_library.kovra_createEvent() for _ in range(4)]  # scan, coadd, files, error
        if not all(events):
            for event in events:
                _library.kovra_destroyEvent(event)
            raise OSError("the library could not create its events")
        self._events = events
        # Waited in this order: when several are set, the lowest counts, so an
        # interferogram is fetched before the files or error event ends the run.
        self._waited = (ctypes.c_void_p * 3)(events[1], events[2], events[3])
        if not instrument._begin_use():
            self._destroy_events()
            instrument._check_open()
        try:
            result = _library.kovra_instrumentStart(instrument._handle, int(scans), points, int(gain), int(skip),
                                                    int(count), *events, name)
        finally:
            instrument._end_use()
        if result != 0:
            self._destroy_events()
            raise error_for(result, instrument._handle)
        self._closed = False
        _running.add(self)

    def __iter__(self) -> Iterator[Interferogram]:
        return self

    def __next__(self) -> Interferogram:
        with self._lock:
            if self._closed:
                raise StopIteration
            self._users += 1
        # The instrument is freed only once this iteration has ended.
        if not self._instrument._begin_use():
            self._release()
            raise StopIteration
        try:
            return self._next()
        except BaseException:
            self.close()
            raise
        finally:
            self._instrument._end_use()
            self._release()

    def _release(self):
        """Ends one use of the events; the last one after close() destroys them."""
        with self._lock:
            self._users -= 1
            if not (self._closed and self._stopped and self._users == 0):
                return
        self._destroy_events()

    def _next(self):
        deadline = time.monotonic() + self._timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no interferogram within %g s" % self._timeout)
            which = _library.kovra_waitForEvents(self._waited, 3, math.ceil(1000 * min(remaining, slice_seconds)))
            if self._closed:  # by another thread: its run is stopped
                raise StopIteration
            if which == 0:
                interferogram = self._fetch()
                if interferogram is not None:
                    return interferogram
            elif which == 1:
                self.close()
                raise StopIteration
            elif which == 2:
                code = _library.kovra_instrumentGetLastErrorCode(self._instrument._handle)
                raise KovraError(code, error_text(code, self._instrument._handle))
            elif which != -1:
                raise error_for(which)

    def _fetch(self):
        """The newest interferogram, or None when it was handed out already
        (its coadd event was set again after the reset) or none is ready."""
        _library.kovra_resetEvent(self._events[1])  # before the fetch: no newer one is missed
        values, pointer = new_values(self._values)
        result = _library.kovra_instrumentGetData(self._instrument._handle, pointer, self._values,
                                                  ctypes.byref(self._number), ctypes.byref(self._timestamp))
        if result == Code.NO_DATA_AVAILABLE:
            return None
        check(result, self._instrument._handle)
        number = self._number.value
        if number == self._last_number:
            return None
        self._last_number = number
        return Interferogram(number, self._timestamp.value & 0xFFFFFFFF, values)

    def close(self) -> None:
        """Stops the run (the SPC file is then complete); idempotent, and from
        any thread."""
        lock = getattr(self, "_lock", None)
        if lock is None:  # __init__ failed before the run was started
            return
        with lock:
            if self._closed:
                return
            self._closed = True
        _running.discard(self)
        try:
            # A closed Instrument has stopped the run itself, and its handle
            # may be gone.
            if self._instrument._begin_use():
                try:
                    _library.kovra_instrumentStop(self._instrument._handle)
                finally:
                    self._instrument._end_use()
        finally:
            with lock:
                self._stopped = True
                # An iteration on another thread may still wait on the events:
                # the last one to end destroys them.
                unused = self._users == 0
            if unused:
                self._destroy_events()
            if self._instrument._running_acquisition() in (self, None):
                self._instrument._acquisition = None

    def _destroy_events(self):
        # After the stop (or a start that failed) no run sets them any more.
        events, self._events = self._events, []
        for event in events:
            _library.kovra_destroyEvent(event)


_running = weakref.WeakSet()
_open = weakref.WeakSet()


@atexit.register
def _close_at_exit():
    # A run left going at exit is stopped while the interpreter still works,
    # so that its file is complete and its thread does nothing more for Python.
    for acquisition in list(_running):
        acquisition.close()
    for instrument in list(_open):
        instrument.close()
