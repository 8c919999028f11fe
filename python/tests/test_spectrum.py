"""kovra.spectrum, Interferogram.spectrum, transmittance and absorbance, with
numpy arrays and (numpy hidden) with array.array('d')."""
import array
import math
import sys
import unittest
from unittest import mock

import kovra
import kovra._values

try:
    import numpy
except ImportError:
    numpy = None

dx = 0.5 / 15798.0  # cm, the default sampling


def interferogram(bands, points, centre):
    """points values of the interferogram of Gaussian bands (wavenumber,
    sigma, area), its zpd at the fractional index centre."""
    values = []
    for i in range(points):
        x = (i - centre) * dx
        values.append(sum(area * math.exp(-2 * math.pi ** 2 * sigma ** 2 * x * x) * math.cos(2 * math.pi * nu * x)
                          for nu, sigma, area in bands))
    return values


band = [(1601.2, 4.0, 1.0), (2400.0, 300.0, 0.2)]
half = interferogram(band, 1024, 300.25)
values = half + half


def peak(spectrum, near):
    """The wavenumber of the highest point within 20 cm-1 of near, from the
    parabola through it and its neighbours."""
    w = list(spectrum.wavenumbers)
    v = list(spectrum.values)
    candidates = [k for k in range(1, len(w) - 1) if abs(w[k] - near) < 20.0]
    k = max(candidates, key=lambda i: v[i])
    offset = 0.5 * (v[k - 1] - v[k + 1]) / (v[k - 1] - 2 * v[k] + v[k + 1])
    return w[k] + offset * (w[k + 1] - w[k])


class SpectrumCases:
    """The cases; subclasses say which arrays the package hands out."""

    def check_array(self, values):
        raise NotImplementedError

    def test_a_line_comes_out_at_its_wavenumber(self):
        spectrum = kovra.spectrum(values, zero_filling=16)
        for part in spectrum:
            self.check_array(part)
        self.assertEqual(len(spectrum.wavenumbers), 1024 * 16 // 2 + 1)
        self.assertAlmostEqual(peak(spectrum, 1601.2), 1601.2, delta=0.05)

    def test_the_range_keeps_the_points_within(self):
        spectrum = kovra.spectrum(values, range=(400, 4000))
        self.assertGreaterEqual(spectrum.wavenumbers[0], 400.0)
        self.assertLessEqual(spectrum.wavenumbers[-1], 4000.0)
        self.assertEqual(len(spectrum.values), len(spectrum.wavenumbers))

    def test_interferogram_spectrum_is_kovra_spectrum(self):
        taken = kovra.Interferogram(number=0, timestamp=0, values=values)
        settings = dict(apodization="norton-beer-medium", sweeps="forward", zero_filling=4)
        self.assertEqual(list(taken.spectrum(**settings).values), list(kovra.spectrum(values, **settings).values))

    def test_the_stored_phase_gives_the_same_spectrum_again(self):
        first = kovra.spectrum(values, sweeps="forward")
        again = kovra.spectrum(values, sweeps="forward", phase="stored", stored_phase=first.phase)
        self.check_array(again.phase)
        scale = max(abs(v) for v in first.values)
        for a, b in zip(first.values, again.values):
            self.assertAlmostEqual(a, b, delta=1e-12 * scale)
        self.assertEqual(list(again.phase), list(first.phase))

    def test_wrong_names_list_the_valid_ones(self):
        for keyword, valid in (("apodization", kovra.APODIZATIONS), ("phase", kovra.PHASE_CORRECTIONS),
                               ("sweeps", kovra.SWEEPS)):
            with self.subTest(keyword=keyword):
                with self.assertRaises(ValueError) as raised:
                    kovra.spectrum(values, **{keyword: "blackman"})
                for name in valid:
                    self.assertIn(name, str(raised.exception))

    def test_refusals_raise_kovra_error_with_the_code(self):
        cases = (
            ("values shorter than two halves of 16", dict(values=values[:30]), 20),
            ("a value that is not finite", dict(values=values[:5] + [math.nan] + values[6:]), 20),
            ("an odd count with two sweeps", dict(values=values[:-1]), 20),
            ("a zpd outside the half", dict(values=values, zpd=1024), 20),
            ("stored without a stored phase", dict(values=values, phase="stored"), 20),
            ("no zero filling", dict(values=values, zero_filling=0), 19),
            ("an inverted range", dict(values=values, range=(4000, 400)), 19),
            ("a laser wavenumber of 0", dict(values=values, laser=0), 19),
            ("a negative phase resolution", dict(values=values, phase_resolution=-1.0), 19),
        )
        for name, arguments, code in cases:
            with self.subTest(name):
                given = dict(arguments)
                with self.assertRaises(kovra.KovraError) as raised:
                    kovra.spectrum(given.pop("values"), **given)
                self.assertEqual(raised.exception.code, code)
                self.assertTrue(raised.exception.text)

    def test_a_stored_phase_of_another_length_is_refused(self):
        first = kovra.spectrum(values, sweeps="forward")
        with self.assertRaises(ValueError):
            kovra.spectrum(values, sweeps="forward", phase="stored", stored_phase=list(first.phase)[:-1])
        with self.assertRaises(ValueError):
            kovra.spectrum(values, stored_phase=first.phase)  # without phase="stored"

    def test_transmittance_and_absorbance(self):
        wavenumbers = [1000.0, 1001.0, 1002.0, 1003.0, 1004.0]
        background = kovra.Spectrum(wavenumbers, [2.0, 2.0, 0.0, -1.0, 4.0], [0.0] * 5)
        sample = kovra.Spectrum(wavenumbers, [1.0, 0.2, 1.0, 1.0, -1.0], [0.1] * 5)
        transmittance = kovra.transmittance(sample, background)
        absorbance = kovra.absorbance(sample, background)
        for result in (transmittance, absorbance):
            for part in result:
                self.check_array(part)
            self.assertEqual(list(result.wavenumbers), wavenumbers)
            # No background (0), a negative one, a negative ratio: no number.
            self.assertTrue(all(math.isnan(v) for v in list(result.values)[2:]))
        self.assertAlmostEqual(transmittance.values[0], 50.0)
        self.assertAlmostEqual(transmittance.values[1], 10.0)
        self.assertAlmostEqual(absorbance.values[0], math.log10(2.0))
        self.assertAlmostEqual(absorbance.values[1], 1.0)

    def test_a_ratio_needs_the_same_wavenumbers(self):
        a = kovra.Spectrum([1.0, 2.0], [1.0, 1.0], [0.0, 0.0])
        b = kovra.Spectrum([1.0, 3.0], [1.0, 1.0], [0.0, 0.0])
        with self.assertRaises(ValueError):
            kovra.absorbance(a, b)


@unittest.skipIf(numpy is None, "numpy is not importable by %s" % sys.executable)
class NumpySpectrumTest(SpectrumCases, unittest.TestCase):
    def check_array(self, values):
        self.assertIsInstance(values, numpy.ndarray)
        self.assertEqual(values.dtype, numpy.float64)

    def test_a_float64_array_gives_what_a_list_gives(self):
        self.assertTrue(numpy.array_equal(kovra.spectrum(numpy.array(values)).values, kovra.spectrum(values).values))


class ArraySpectrumTest(SpectrumCases, unittest.TestCase):
    def setUp(self):
        hidden = mock.patch.object(kovra._values, "numpy", None)
        hidden.start()
        self.addCleanup(hidden.stop)

    def check_array(self, values):
        self.assertIsInstance(values, array.array)
        self.assertEqual(values.typecode, "d")

    def test_an_array_of_doubles_gives_what_a_list_gives(self):
        self.assertEqual(list(kovra.spectrum(array.array("d", values)).values), list(kovra.spectrum(values).values))


if __name__ == "__main__":
    unittest.main()
