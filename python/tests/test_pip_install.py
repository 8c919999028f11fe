"""pip install of the package into a virtual environment, offline, as a user
of the library does it: the installed package carries the header's version and
the kovra command, and finds the library through KOVRA_LIBRARY, beside itself,
or the system's loader."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import kovra
from support import SimulatorProgram, package_folder

library = os.environ.get("KOVRA_LIBRARY", "")
source_root = os.path.dirname(package_folder)


def can_build_offline():
    """The environment gets pip from ensurepip, and the offline build takes
    setuptools and wheel from this interpreter's own packages."""
    try:
        import ensurepip  # noqa: F401
        import setuptools  # noqa: F401
        import venv  # noqa: F401
        import wheel  # noqa: F401
    except ImportError:
        return False
    return True


@unittest.skipUnless(library, "KOVRA_LIBRARY names no built library")
@unittest.skipUnless(can_build_offline(), "this interpreter lacks venv, setuptools or wheel "
                     "(apt-get install python3-venv python3-setuptools python3-wheel)")
class PipInstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kovraPip")
        # A copy of the package's source and the header its version comes
        # from: the build writes into the folder it builds.
        source = os.path.join(cls.folder, "source")
        shutil.copytree(package_folder, os.path.join(source, "python"),
                        ignore=shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info", "CMakeLists.txt"))
        os.makedirs(os.path.join(source, "include"))
        shutil.copy(os.path.join(source_root, "include", "kovraDataStreamer.h"), os.path.join(source, "include"))
        environment = os.path.join(cls.folder, "venv")
        # With the interpreter's own packages visible: setuptools and wheel
        # for the build, numpy where it has it.
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", environment], check=True,
                       capture_output=True, timeout=120)
        cls.python = os.path.join(environment, "bin", "python")
        installed = subprocess.run([cls.python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                                    os.path.join(source, "python")], capture_output=True, text=True, timeout=120,
                                   env=cls.clean_environment())
        if installed.returncode != 0:
            shutil.rmtree(cls.folder)
            raise AssertionError("pip install failed: %s%s" % (installed.stdout[-2000:], installed.stderr[-2000:]))
        cls.command = os.path.join(environment, "bin", "kovra")
        cls.site = subprocess.run([cls.python, "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                                  check=True, capture_output=True, text=True).stdout.strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    @staticmethod
    def clean_environment(**extra):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("KOVRA_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH", "PYTHONHOME")}
        environment.pop("PIP_FIND_LINKS", None)
        environment.update(PYTHONDONTWRITEBYTECODE="1", PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
        environment.update(extra)
        return environment

    def run_installed(self, environment, *arguments):
        return subprocess.run([self.python, "-c", "import kovra\n"
                               "print(kovra.__file__); print(kovra.library_path); print(kovra.__version__)",
                               *arguments], capture_output=True, text=True, timeout=60, env=environment,
                              cwd=self.folder)

    def test_the_installed_package_finds_the_library_each_way(self):
        folder = os.path.dirname(os.path.realpath(library))
        name = "libkovraDataStreamer.so.1"  # the name hosts load it by (its SONAME)
        beside = os.path.join(self.site, "kovra", name)
        if not os.path.exists(os.path.join(folder, name)):
            self.skipTest("no %s beside %s for the system loader to find" % (name, library))
        cases = [
            ("through KOVRA_LIBRARY", self.clean_environment(KOVRA_LIBRARY=library), library, False),
            ("beside the package", self.clean_environment(), beside, True),
            ("through the system loader", self.clean_environment(LD_LIBRARY_PATH=folder), name, False),
        ]
        for case, environment, loaded, copied in cases:
            with self.subTest(case):
                if copied:
                    shutil.copy(os.path.realpath(library), beside)
                try:
                    done = self.run_installed(environment)
                finally:
                    if copied:
                        os.remove(beside)
                self.assertEqual(done.returncode, 0, done.stderr)
                package, path, version = done.stdout.splitlines()
                self.assertTrue(package.startswith(self.site + os.sep), package)
                self.assertEqual(path, loaded)
                self.assertEqual(version, kovra.__version__)  # the header's, as the source tree reads it

    def test_the_kovra_command_acquires_into_a_file(self):
        path = os.path.join(self.folder, "run.spc")
        with SimulatorProgram("--scan-interval", "1") as simulator:
            done = subprocess.run([self.command, "acquire", simulator.address, "256", "3", path],
                                  capture_output=True, text=True, timeout=60,
                                  env=self.clean_environment(KOVRA_LIBRARY=library))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.endswith("3 interferograms in %s\n" % path), done.stdout)


if __name__ == "__main__":
    unittest.main()
