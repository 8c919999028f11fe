# SPDX-License-Identifier: MIT
"""KovraError and the translation of the library's results into it."""
import ctypes

from . import _library
from ._codes import Code

_text_size = 1024

# Results that the library returns without storing them, so that
# kovra_getLastError has no line of its own for them.
_unstored_texts = {
    Code.NO_STREAMER: "no instrument: the library has no streamer yet",
    Code.BAD_REQUEST: "the instrument's interferogram has fewer values than asked for",
}


class KovraError(OSError):
    """A failure reported by the library: .code is its code (a kovra.Code
    where the library names it, else the plain number), .text its line from
    kovra_getLastError. An OSError whose errno is the code and whose strerror
    is the text, so that `except OSError` takes it as well."""

    def __init__(self, code: int, text: str) -> None:
        try:
            code = Code(code)
        except ValueError:
            pass  # a socket-layer code the header does not name
        super().__init__(int(code), text)
        self.code = code
        self.text = text

    def __str__(self) -> str:
        return "%s (code %d)" % (self.text, self.code)

    def __reduce__(self):
        return type(self), (int(self.code), self.text)


def error_text(code, instrument=None):
    """The library's line for code (0: the stored last error) of instrument
    (a handle), or of the default instrument without one."""
    if code in _unstored_texts:
        return _unstored_texts[code]
    buffer = ctypes.create_string_buffer(_text_size)
    if instrument is not None:
        result = _library.kovra_instrumentGetLastError(instrument, code, buffer, _text_size)
    else:
        result = _library.kovra_getLastError(code, buffer, _text_size)
    if result != 0:
        return "error %d" % code
    # Some system texts end in a line break; the line is what matters.
    return buffer.value.decode("utf-8", "replace").rstrip()


def error_for(code, instrument=None):
    return KovraError(code, error_text(code, instrument))


def check(result, instrument=None):
    """Raises KovraError for a result that is not 0; returns 0 otherwise."""
    if result != 0:
        raise error_for(result, instrument)
    return result
