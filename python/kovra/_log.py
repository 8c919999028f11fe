# SPDX-License-Identifier: MIT
"""The library's log lines in Python's logging.

The library calls its log callback on any of its threads, its worker
included, and several at once. The callback here takes the interpreter lock
(ctypes does that for a callback), hands the line to the logger and returns;
it never calls the library. No deadlock with the interpreter: every call into
the library releases the interpreter lock while it runs (ctypes.CDLL), so a
callback that waits for the lock while a host thread waits in the library
gets it.

Interpreter exit: once the interpreter is finalising, a thread that is not its
own and asks for the interpreter lock is ended on the spot, which would end a
library thread in the middle of its work. So the callback is unregistered by
an atexit handler, which runs while the interpreter still works: once
kovra_setLogCallback(NULL) has returned, no delivery runs and none begins.
The ctypes callback object itself is kept for the life of the process, so the
library never holds a pointer to freed code.
"""
import atexit
import logging
import threading
from typing import Optional

from . import _library

_lock = threading.Lock()  # guards _logger, _level and _registered
_logger = None
_level = logging.DEBUG
_registered = False


def _deliver(context, line):
    logger = _logger
    if logger is None:
        return
    try:
        logger.log(_level, "%s", line.decode("utf-8", "replace").rstrip("\r\n"))
    except Exception:
        # An exception must not travel into the library's thread; a handler
        # that fails loses the line, as logging itself does.
        pass


# Never released: the library may hold this pointer until the process ends.
_callback = _library.LogCallback(_deliver)


def set_log_handler(logger: Optional[logging.Logger] = None, level: int = logging.DEBUG) -> None:
    """Routes the library's diagnostic lines to logger (default: the logger
    "kovra"), one record per line without its line feed.

    The records have the level given, DEBUG unless told otherwise: the
    library's lines are diagnostics, so a logger (or handler) set to INFO or
    above drops them; logging.basicConfig(level=logging.DEBUG) shows them.
    They come from any thread of the library, its acquisition worker too.
    A later call replaces the logger and the level."""
    global _logger, _level, _registered
    with _lock:
        _level = level
        _logger = logger if logger is not None else logging.getLogger("kovra")
        if not _registered:
            _library.kovra_setLogCallback(_callback, None)
            atexit.register(_unregister)
            _registered = True


def _unregister():
    global _registered
    with _lock:
        if _registered:
            _library.kovra_setLogCallback(_library.LogCallback(), None)
            _registered = False
