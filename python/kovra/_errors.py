# SPDX-License-Identifier: MIT
"""KovraError and the translation of the library's results into it."""
import ctypes

from . import _library

_text_size = 1024

# Results that the library returns without storing them, so that
# kovra_getLastError has no line of its own for them.
_unstored_texts = {
    -1: "no instrument: the library has no streamer yet",
    -2: "the instrument's interferogram has fewer values than asked for",
}


class KovraError(Exception):
    """A failure reported by the library: .code is its code, .text its line
    from kovra_getLastError."""

    def __init__(self, code, text):
        super().__init__(code, text)
        self.code = code
        self.text = text

    def __str__(self):
        return "%s (code %d)" % (self.text, self.code)


def error_text(code):
    """The library's line for code (0: its stored last error)."""
    if code in _unstored_texts:
        return _unstored_texts[code]
    buffer = ctypes.create_string_buffer(_text_size)
    if _library.kovra_getLastError(code, buffer, _text_size) != 0:
        return "error %d" % code
    # Some system texts end in a line break; the line is what matters.
    return buffer.value.decode("utf-8", "replace").rstrip()


def error_for(code):
    return KovraError(code, error_text(code))


def check(result):
    """Raises KovraError for a result that is not 0; returns 0 otherwise."""
    if result != 0:
        raise error_for(result)
    return result
