# SPDX-License-Identifier: MIT
"""setuptools' build of the package (pyproject.toml holds the rest): the
version comes from the C header, and the built package gets a _version.py
that holds it, since the header is not installed beside the package."""
import os
import runpy

from setuptools import setup
from setuptools.command.build_py import build_py

here = os.path.dirname(os.path.abspath(__file__))
version = runpy.run_path(os.path.join(here, "kovra", "_version.py"))["__version__"]


class BuildWithVersion(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "kovra", "_version.py")
        with open(target, "w", encoding="utf-8") as stream:
            stream.write("# SPDX-License-Identifier: MIT\n"
                         "# Written by the package's build: the version of the C header it was built from.\n"
                         "__version__ = %r\n" % version)


setup(version=version, cmdclass={"build_py": BuildWithVersion})
