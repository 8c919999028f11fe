"""Values with numpy: a float64 ndarray of its own, filled by the library."""
import sys
import unittest

import kovra._values
from valuesCase import ValuesCase

try:
    import numpy
except ImportError:
    numpy = None


@unittest.skipIf(numpy is None, "numpy is not importable by %s" % sys.executable)
class NumpyValuesTest(ValuesCase):
    def test_values_are_a_float64_ndarray(self):
        def check(values):
            self.assertIsInstance(values, numpy.ndarray)
            self.assertEqual(values.dtype, numpy.float64)
            self.assertTrue(values.flags.owndata and values.flags.c_contiguous)

        self.assertIs(kovra._values.numpy, numpy)
        self.check_values(check)


if __name__ == "__main__":
    unittest.main()
