# SPDX-License-Identifier: MIT
"""The arrays that receive an interferogram's values: a float64 numpy.ndarray
when numpy can be imported, else array.array('d'). Either way the library
writes straight into the array's memory; no value passes through Python."""
import array
import ctypes

try:
    import numpy
except ImportError:
    numpy = None


def new_values(count):
    """(the array of count doubles, a ctypes pointer to its first value)."""
    if numpy is not None:
        values = numpy.empty(count, dtype=numpy.float64)
        return values, values.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    values = array.array("d", bytes(8 * count))
    address, _ = values.buffer_info()
    return values, ctypes.cast(address, ctypes.POINTER(ctypes.c_double))
