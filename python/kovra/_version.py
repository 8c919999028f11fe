# SPDX-License-Identifier: MIT
"""The package's version: that of the C header (include/kovraDataStreamer.h),
the one place where the version is set. In the source tree it is read from
the header; an installed copy of this file (written by the build of the
package or by the install rule) holds the number itself."""
import os
import re


def header_version(header: str) -> str:
    """"MAJOR.MINOR.PATCH" from the KOVRA_VERSION_ lines of the header."""
    with open(header, encoding="utf-8") as stream:
        text = stream.read()
    parts = []
    for part in ("MAJOR", "MINOR", "PATCH"):
        found = re.search(r"^#define KOVRA_VERSION_%s ([0-9]+)$" % part, text, re.MULTILINE)
        if found is None:
            raise ValueError("%s has no KOVRA_VERSION_%s" % (header, part))
        parts.append(found.group(1))
    return ".".join(parts)


source_header = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "include",
                             "kovraDataStreamer.h")
__version__ = header_version(source_header)
