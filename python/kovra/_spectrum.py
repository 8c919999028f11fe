# SPDX-License-Identifier: MIT
"""Wavenumber spectra of interferograms, through the library's
kovra_computeSpectrum; transmittance and absorbance of a sample against a
background.

    spectrum = kovra.spectrum(interferogram.values)          # the defaults
    spectrum = interferogram.spectrum(apodization="happ-genzel", range=(400, 4000))
    absorbance = kovra.absorbance(sample_spectrum, background_spectrum)

The arrays are float64 numpy arrays when numpy can be imported, else
array.array('d'); the library writes the result into them directly, and reads
values that are already float64 arrays (numpy or array.array('d')) in place.
"""
import array
import ctypes
import math
from typing import NamedTuple, Optional, Sequence, Tuple

from . import _library, _values
from ._codes import Code
from ._errors import KovraError, error_text

APODIZATIONS = ("boxcar", "triangular", "happ-genzel", "blackman-harris-3", "blackman-harris-4",
                "norton-beer-weak", "norton-beer-medium", "norton-beer-strong")
PHASE_CORRECTIONS = ("mertz", "mertz-signed", "magnitude", "none", "stored")
SWEEPS = ("both", "forward", "reverse", "single")

_STORED = PHASE_CORRECTIONS.index("stored")
# The library's texts of its spectrum codes, for a process without a streamer
# (kovra_getLastError needs one).
_texts = {
    Code.SPECTRUM_BAD_SETTINGS: "Bad spectrum settings",
    Code.SPECTRUM_BAD_VALUES: "Not an interferogram that can be transformed",
    Code.SPECTRUM_TOO_SMALL: "The spectrum buffer is too small",
}


class Spectrum(NamedTuple):
    wavenumbers: object  # cm-1, ascending
    values: object
    phase: object        # radians: the phase used (for a ratio: the sample's)


class _Settings(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_int), ("apodization", ctypes.c_int), ("phaseCorrection", ctypes.c_int),
                ("sweeps", ctypes.c_int), ("zeroFilling", ctypes.c_int), ("zpd", ctypes.c_int),
                ("laserWavenumber", ctypes.c_double), ("samplingInterval", ctypes.c_double),
                ("phaseResolution", ctypes.c_double), ("firstWavenumber", ctypes.c_double),
                ("lastWavenumber", ctypes.c_double)]


_compute = _library._declare("kovra_computeSpectrum", ctypes.c_int, ctypes.POINTER(_Settings), _library.c_double_p,
                             ctypes.c_int, _library.c_double_p, _library.c_double_p, _library.c_double_p,
                             ctypes.c_int, _library.c_int_p)
_defaults = _library._declare("kovra_defaultSpectrumSettings", None, ctypes.POINTER(_Settings))


def _choice(kind, names, name):
    if name not in names:
        raise ValueError("unknown %s %r: valid are %s" % (kind, name, ", ".join(names)))
    return names.index(name)


def _settings(apodization, phase, sweeps, zero_filling, zpd, laser, sampling, phase_resolution, range):
    settings = _Settings()
    _defaults(ctypes.byref(settings))
    settings.apodization = _choice("apodization", APODIZATIONS, apodization)
    settings.phaseCorrection = _choice("phase correction", PHASE_CORRECTIONS, phase)
    settings.sweeps = _choice("sweeps", SWEEPS, sweeps)
    settings.zeroFilling = _integer("zero_filling", zero_filling)
    settings.zpd = -1 if zpd is None else _integer("zpd", zpd)
    settings.laserWavenumber = float(laser)
    settings.samplingInterval = float(sampling)
    settings.phaseResolution = 0.0 if phase_resolution is None else float(phase_resolution)
    if range is not None:
        first, last = range
        settings.firstWavenumber = float(first)
        settings.lastWavenumber = float(last)
    return settings


def _integer(name, value):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    # Beyond a C int the library could not take it; it is out of range all the same.
    return max(min(value, 2**31 - 1), -2**31)


def _doubles(values):
    """(values as contiguous float64, a pointer to them, their count): the
    array itself when it already is one, else a float64 copy."""
    numpy = _values.numpy
    if numpy is not None and not isinstance(values, array.array):
        values = numpy.ascontiguousarray(values, dtype=numpy.float64)
        if values.ndim != 1:
            raise ValueError("values must be one-dimensional")
        return values, values.ctypes.data_as(_library.c_double_p), len(values)
    if not (isinstance(values, array.array) and values.typecode == "d"):
        values = array.array("d", values)
    address, count = values.buffer_info()
    return values, ctypes.cast(address, _library.c_double_p), count


def _refusal(code):
    text = error_text(code)
    if text == "error %d" % code:
        text = _texts.get(code, text)
    return KovraError(code, text)


def spectrum(values: Sequence[float], *, apodization: str = "blackman-harris-3", phase: str = "mertz",
             sweeps: str = "both", zero_filling: int = 2, zpd: Optional[int] = None, laser: float = 15798.0,
             sampling: float = 0.5, phase_resolution: Optional[float] = None,
             range: Optional[Tuple[float, float]] = None, stored_phase: Optional[Sequence[float]] = None) -> Spectrum:
    """The spectrum of an interferogram's values (2 x points, the forward
    half first, as Interferogram.values holds them; with sweeps="single" all
    of them as one scan).

    apodization: one of APODIZATIONS; phase: one of PHASE_CORRECTIONS;
    sweeps: one of SWEEPS (both: the two halves' spectra averaged);
    zero_filling: 1 to 16; zpd: the zero-path-difference index in each half
    (None: the largest magnitude); laser: the laser wavenumber (cm-1);
    sampling: the sampling interval in laser wavelengths; phase_resolution:
    cm-1 (None: the whole double-sided part); range: (first, last) cm-1 of
    the points kept (None: all); stored_phase: with phase="stored", the phase
    of an earlier spectrum with the same settings and values count.

    A name that is not one of the valid ones raises ValueError; settings or
    values that the library refuses raise KovraError with its code (19 bad
    settings, 20 values that cannot be transformed).
    """
    settings = _settings(apodization, phase, sweeps, zero_filling, zpd, laser, sampling, phase_resolution, range)
    stored = settings.phaseCorrection == _STORED
    if stored_phase is not None and not stored:
        raise ValueError("stored_phase is given only with phase=\"stored\"")
    # The values stay referenced here until the library has read them.
    kept, pointer, count = _doubles(values)
    if count > 2**31 - 1:
        raise _refusal(Code.SPECTRUM_BAD_VALUES)
    points = ctypes.c_int(0)
    # First the number of points (a capacity of 0 is refused with it), then
    # the spectrum into arrays of that size.
    result = _compute(ctypes.byref(settings), pointer, count, None, _placeholder, _placeholder, 0,
                      ctypes.byref(points))
    if result != Code.SPECTRUM_TOO_SMALL:
        raise _refusal(result if result != 0 else Code.SPECTRUM_BAD_VALUES)
    size = points.value
    wavenumbers, wavenumbers_pointer = _values.new_values(size)
    spectrum_values, spectrum_pointer = _values.new_values(size)
    phase_values, phase_pointer = _values.new_values(size)
    if stored:
        if stored_phase is None:
            phase_pointer = None  # refused by the library: no phase to read
        else:
            if len(stored_phase) != size:
                raise ValueError("stored_phase has %d values; a spectrum of these settings has %d"
                                 % (len(stored_phase), size))
            phase_values[:] = _values.numpy.asarray(stored_phase, dtype=_values.numpy.float64) \
                if _values.numpy is not None else array.array("d", stored_phase)
    result = _compute(ctypes.byref(settings), pointer, count, wavenumbers_pointer, spectrum_pointer, phase_pointer,
                      size, ctypes.byref(points))
    if result != 0:
        raise _refusal(result)
    return Spectrum(wavenumbers, spectrum_values, phase_values)


# One double that the counting call may be handed as its spectrum buffer; it
# writes nothing into it.
_placeholder_value = ctypes.c_double(0.0)
_placeholder = ctypes.pointer(_placeholder_value)


def _ratio(sample, background, convert, name):
    numpy = _values.numpy
    if numpy is not None:
        same = numpy.array_equal(numpy.asarray(sample.wavenumbers, dtype=numpy.float64),
                                 numpy.asarray(background.wavenumbers, dtype=numpy.float64))
    else:
        same = list(sample.wavenumbers) == list(background.wavenumbers)
    if not same or len(sample.values) != len(background.values):
        raise ValueError("%s: the sample and the background must have the same wavenumbers" % name)
    if numpy is not None:
        s = numpy.asarray(sample.values, dtype=numpy.float64)
        b = numpy.asarray(background.values, dtype=numpy.float64)
        with numpy.errstate(divide="ignore", invalid="ignore"):
            ratio = numpy.where(b > 0.0, s / numpy.where(b > 0.0, b, 1.0), numpy.nan)
            ratio = numpy.where(ratio > 0.0, ratio, numpy.nan)
            values = convert(ratio, numpy)
        return Spectrum(numpy.array(sample.wavenumbers, dtype=numpy.float64), values,
                        numpy.array(sample.phase, dtype=numpy.float64))
    values = array.array("d")
    for s, b in zip(sample.values, background.values):
        ratio = s / b if b > 0.0 else math.nan
        values.append(convert(ratio, None) if ratio > 0.0 else math.nan)
    return Spectrum(array.array("d", sample.wavenumbers), values, array.array("d", sample.phase))


def transmittance(sample: Spectrum, background: Spectrum) -> Spectrum:
    """The sample's transmittance in percent, 100 S/B, on the wavenumbers the
    two spectra share; NaN where the background or the ratio is not
    positive."""
    return _ratio(sample, background, lambda ratio, numpy: 100.0 * ratio, "transmittance")


def absorbance(sample: Spectrum, background: Spectrum) -> Spectrum:
    """The sample's absorbance, -log10(S/B), on the wavenumbers the two
    spectra share; NaN where the background or the ratio is not positive."""
    return _ratio(sample, background, lambda ratio, numpy: -numpy.log10(ratio) if numpy is not None
                  else -math.log10(ratio), "absorbance")
