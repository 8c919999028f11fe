#!/usr/bin/env python3
"""The steps of the library's spectrum with the defaults, in numpy: zpd,
mean, Blackman-Harris 3-term apodization over the longer wing, Mertz ramp,
zero filling 2 and rotation, the phase from the double-sided part, Mertz
correction, both halves averaged (phases on the circle), the wavenumbers.
Times repeat spectra of the interferogram in FILE (float64, both halves) and
prints the median microseconds and the largest magnitude of the spectrum.

    spectrumNumpy.py FILE REPEATS
"""
import sys
import time

import numpy

laser, sampling = 15798.0, 0.5
dx = sampling / laser


def blackman_harris_3(t):
    return 0.42323 + 0.49755 * numpy.cos(numpy.pi * t) + 0.07922 * numpy.cos(2 * numpy.pi * t)


def rotated(part, zpd, size):
    """part (zpd at index zpd) zero-filled to size, zpd first."""
    signal = numpy.zeros(size)
    signal[:part.size - zpd] = part[zpd:]
    if zpd:
        signal[size - zpd:] = part[:zpd]
    return signal


def half_spectrum(half, size):
    n = half.size
    zpd = int(numpy.argmax(numpy.abs(half)))
    half = half - half.mean()
    wing = max(zpd, n - 1 - zpd)
    signal = half * blackman_harris_3(numpy.abs(numpy.arange(n) - zpd) / wing)
    short = min(zpd, n - 1 - zpd)
    if zpd != n - 1 - zpd:
        if short == 0:
            signal[zpd] *= 0.5
        else:
            ramp = numpy.arange(2 * short + 1) / (2 * short)
            signal[zpd - short:zpd + short + 1] *= ramp if zpd < n - 1 - zpd else ramp[::-1]
    b = numpy.fft.rfft(rotated(signal, zpd, size))
    if short == 0 or short == wing:
        p = b
    else:
        part = half[zpd - short:zpd + short + 1] * blackman_harris_3(numpy.abs(numpy.arange(-short, short + 1)) / short)
        p = numpy.fft.rfft(rotated(part, short, size))
    phase = numpy.arctan2(p.imag, p.real)
    return b.real * numpy.cos(phase) + b.imag * numpy.sin(phase), phase


def spectrum(values):
    n = values.size // 2
    size = 1
    while size < 2 * n:
        size *= 2
    forward, forward_phase = half_spectrum(values[:n], size)
    reverse, reverse_phase = half_spectrum(values[n:], size)
    values = 0.5 * (forward + reverse)
    phase = numpy.arctan2(numpy.sin(forward_phase) + numpy.sin(reverse_phase),
                          numpy.cos(forward_phase) + numpy.cos(reverse_phase))
    wavenumbers = numpy.arange(size // 2 + 1) / (size * dx)
    return wavenumbers, values, phase


def main():
    values = numpy.fromfile(sys.argv[1], dtype=numpy.float64)
    repeats = int(sys.argv[2])
    result = spectrum(values)
    times = []
    for _ in range(repeats):
        begin = time.perf_counter()
        spectrum(values)
        times.append(time.perf_counter() - begin)
    times.sort()
    print("%.3f %.17g" % (times[len(times) // 2] * 1e6, numpy.max(numpy.abs(result[1]))))


if __name__ == "__main__":
    main()
