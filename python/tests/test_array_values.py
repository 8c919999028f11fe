"""Values without numpy: array.array('d'), filled by the library."""
import array
import unittest
from unittest import mock

import kovra._values
from valuesCase import ValuesCase


class ArrayValuesTest(ValuesCase):
    def test_values_are_an_array_of_doubles(self):
        def check(values):
            self.assertIsInstance(values, array.array)
            self.assertEqual(values.typecode, "d")

        with mock.patch.object(kovra._values, "numpy", None):
            self.check_values(check)


if __name__ == "__main__":
    unittest.main()
