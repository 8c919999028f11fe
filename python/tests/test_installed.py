"""The installed package: the install rule puts it under the prefix, and it
finds the library beside it without being told where."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from support import SimulatorProgram

build = os.environ.get("KOVRA_TEST_BUILD_DIR", "")


@unittest.skipUnless(build, "KOVRA_TEST_BUILD_DIR names no build to install from")
class InstalledPackageTest(unittest.TestCase):
    def test_the_installed_package_loads_the_library_beside_it(self):
        prefix = tempfile.mkdtemp(prefix="kovraPrefix")
        self.addCleanup(shutil.rmtree, prefix)
        subprocess.run([os.environ["KOVRA_TEST_CMAKE"], "--install", build, "--prefix", prefix],
                       check=True, capture_output=True, timeout=120)
        # Where the library's install rule puts it under the same prefix.
        library = os.path.join(prefix, os.environ["KOVRA_TEST_INSTALLED_LIBRARY"])
        self.assertTrue(os.path.exists(library), library)

        environment = {key: value for key, value in os.environ.items()
                       if key not in ("KOVRA_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
        environment["PYTHONPATH"] = os.path.join(prefix, os.environ["KOVRA_TEST_PYTHON_DIR"])
        environment["PYTHONDONTWRITEBYTECODE"] = "1"
        with SimulatorProgram("--scan-interval", "1") as simulator:
            done = subprocess.run(
                [sys.executable, "-c",
                 "import sys, kovra\n"
                 "print(kovra.__file__)\n"
                 "print(kovra.library_path)\n"
                 "with kovra.Instrument(sys.argv[1]) as instrument:\n"
                 "    print(list(instrument.acquire(256, count=2, skip=0))[-1].number)\n",
                 simulator.address],
                capture_output=True, text=True, env=environment, cwd=prefix, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        package, loaded, last = done.stdout.splitlines()
        self.assertTrue(package.startswith(prefix + os.sep), package)
        self.assertEqual(os.path.realpath(loaded), os.path.realpath(library))
        self.assertEqual(last, "1")  # the run's last interferogram


if __name__ == "__main__":
    unittest.main()
