"""What both kinds of value array must show: the values of the file, in an
array of 2 x points doubles."""
import os
import shutil
import tempfile
import unittest

import kovra
from support import Simulator, as_float32, spc_subfiles

points = 512


class ValuesCase(unittest.TestCase):
    """Checks the interferograms of one run; subclasses say which array."""

    def check_values(self, check_array):
        simulator = Simulator()
        folder = tempfile.mkdtemp(prefix="kovraPython")
        try:
            simulator.behave(scan_interval=1)
            path = os.path.join(folder, "run.spc")
            with kovra.Instrument(simulator.address) as instrument:
                taken = list(instrument.acquire(points, count=2, skip=0, file=path))
            stored = spc_subfiles(path)
            for interferogram in taken:
                check_array(interferogram.values)
                self.assertEqual(len(interferogram.values), 2 * points)
                self.assertEqual(as_float32(interferogram.values), stored[interferogram.number])
        finally:
            simulator.close()
            shutil.rmtree(folder)
