# SPDX-License-Identifier: MIT
"""Finding and loading the shared library, and the ctypes declarations of the
functions of its public header that this package calls.

The library is looked for in this order:

1. the path in the environment variable KOVRA_LIBRARY;
2. beside the package when installed: the install rule writes _location.py
   into the package with the library's path relative to the package's folder,
   so an installed tree can be moved (or packaged) as a whole; or a copy of
   the library in the package's own folder (a package installed by pip, which
   brings no library, with the library put beside it);
3. the system's loader, by the library's usual names (a system folder,
   LD_LIBRARY_PATH).
"""
import ctypes
import os
import sys

_names_for_the_loader = (
    ("kovraDataStreamer.dll",) if sys.platform == "win32"
    else ("libkovraDataStreamer.dylib",) if sys.platform == "darwin"
    else ("libkovraDataStreamer.so.1", "libkovraDataStreamer.so"))


_package_folder = os.path.dirname(os.path.abspath(__file__))


def _installed_path():
    try:
        from . import _location
    except ImportError:
        pass
    else:
        path = os.path.normpath(os.path.join(_package_folder, _location.relative_path))
        if os.path.exists(path):
            return path
    for name in _names_for_the_loader:
        path = os.path.join(_package_folder, name)
        if os.path.exists(path):
            return path
    return None


def _load():
    """(the loaded library, the path or name it was loaded by)."""
    explicit = os.environ.get("KOVRA_LIBRARY")
    if explicit:
        # Named on purpose: a failure here is reported, not papered over by
        # another copy of the library found elsewhere.
        return ctypes.CDLL(explicit), explicit
    installed = _installed_path()
    if installed is not None:
        return ctypes.CDLL(installed), installed
    failures = []
    for name in _names_for_the_loader:
        try:
            return ctypes.CDLL(name), name
        except OSError as error:
            failures.append(str(error))
    raise OSError("the kovraDataStreamer library was not found (set KOVRA_LIBRARY to its path): "
                  + "; ".join(failures))


lib, path = _load()

c_int_p = ctypes.POINTER(ctypes.c_int)
c_double_p = ctypes.POINTER(ctypes.c_double)
LogCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


def _declare(name, result, *arguments):
    function = getattr(lib, name)
    function.restype = result
    function.argtypes = arguments
    return function


# ctypes.CDLL releases the interpreter lock around every call: the library's
# threads may call back into Python (the log callback) while a call waits.
kovra_connect = _declare("kovra_connect", ctypes.c_int, ctypes.c_char_p)
kovra_disconnect = _declare("kovra_disconnect", ctypes.c_int)
kovra_sendCommand = _declare("kovra_sendCommand", ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int)
kovra_getLastError = _declare("kovra_getLastError", ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int)
kovra_calibrationScan = _declare("kovra_calibrationScan", ctypes.c_int, ctypes.c_int, ctypes.c_int, c_int_p, c_int_p)
kovra_start = _declare("kovra_start", ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                       ctypes.c_wchar_p)
kovra_stop = _declare("kovra_stop", ctypes.c_int)
kovra_getData = _declare("kovra_getData", ctypes.c_int, c_double_p, ctypes.c_uint, c_int_p, c_int_p)
spectrometer_getLastErrorCode = _declare("spectrometer_getLastErrorCode", ctypes.c_int)
kovra_setLogCallback = _declare("kovra_setLogCallback", None, LogCallback, ctypes.c_void_p)
kovra_createEvent = _declare("kovra_createEvent", ctypes.c_void_p)
kovra_resetEvent = _declare("kovra_resetEvent", ctypes.c_int, ctypes.c_void_p)
kovra_waitForEvents = _declare("kovra_waitForEvents", ctypes.c_int, ctypes.POINTER(ctypes.c_void_p), ctypes.c_int,
                               ctypes.c_int)
kovra_destroyEvent = _declare("kovra_destroyEvent", None, ctypes.c_void_p)

# Instruments by handle: an instrument is a c_void_p.
handle = ctypes.c_void_p
kovra_openInstrument = _declare("kovra_openInstrument", ctypes.c_int, ctypes.c_char_p, ctypes.POINTER(handle))
kovra_closeInstrument = _declare("kovra_closeInstrument", None, handle)
kovra_instrumentConnect = _declare("kovra_instrumentConnect", ctypes.c_int, handle)
kovra_instrumentSendCommand = _declare("kovra_instrumentSendCommand", ctypes.c_int, handle, ctypes.c_char_p,
                                       ctypes.c_char_p, ctypes.c_int)
kovra_instrumentCalibrationScan = _declare("kovra_instrumentCalibrationScan", ctypes.c_int, handle, ctypes.c_int,
                                           ctypes.c_int, c_int_p, c_int_p)
kovra_instrumentStart = _declare("kovra_instrumentStart", ctypes.c_int, handle, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                                 ctypes.c_void_p, ctypes.c_void_p, ctypes.c_wchar_p)
kovra_instrumentStop = _declare("kovra_instrumentStop", ctypes.c_int, handle)
kovra_instrumentGetData = _declare("kovra_instrumentGetData", ctypes.c_int, handle, c_double_p, ctypes.c_uint,
                                   c_int_p, c_int_p)
kovra_instrumentGetLastError = _declare("kovra_instrumentGetLastError", ctypes.c_int, handle, ctypes.c_int,
                                        ctypes.c_char_p, ctypes.c_int)
kovra_instrumentGetLastErrorCode = _declare("kovra_instrumentGetLastErrorCode", ctypes.c_int, handle)
