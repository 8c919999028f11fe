"""python3 -m kovra acquire ADDRESS POINTS COUNT FILE."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from support import SimulatorProgram, child_environment, spc_subfiles


def run_module(*arguments):
    return subprocess.run([sys.executable, "-m", "kovra", *arguments], capture_output=True, text=True,
                          env=child_environment(), timeout=60)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kovraPython")
        self.addCleanup(shutil.rmtree, self.folder)
        self.path = os.path.join(self.folder, "run.spc")

    def test_acquire_writes_the_file_and_a_line_per_interferogram(self):
        with SimulatorProgram("--scan-interval", "1") as simulator:
            done = run_module("acquire", simulator.address, "256", "3", self.path)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        # One line per interferogram the loop received: the last one always, the others unless the loop was late.
        self.assertTrue(all(line.startswith("interferogram ") for line in lines[:-1]), lines)
        self.assertTrue(lines[-2].startswith("interferogram 2, "), lines)
        self.assertEqual(lines[-1], "3 interferograms in %s" % self.path)
        self.assertEqual(len(spc_subfiles(self.path)), 3)

    def test_failures_exit_with_a_message(self):
        with SimulatorProgram() as simulator:
            address = simulator.address
        # The simulator has gone: nothing listens on its port any more.
        cases = [
            ("instrument unreachable", [address, "256", "3"], 1, "kovra: winerror 10061"),
            ("count not a number", [address, "256", "three"], 2, "invalid int value"),
            ("no points", [address, "0", "3"], 2, "points and count must be 1 or more"),
        ]
        for name, arguments, status, message in cases:
            with self.subTest(name):
                done = run_module("acquire", *arguments, self.path)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(self.path))


if __name__ == "__main__":
    unittest.main()
