# SPDX-License-Identifier: MIT
"""python3 -m kovra acquire ADDRESS POINTS COUNT FILE (also the command kovra
when the package is installed by pip)

Acquires COUNT interferograms of 2 x POINTS values from the instrument at
ADDRESS into the SPC multifile FILE, with a line per interferogram.
"""
import argparse
import sys
from typing import List, Optional

from . import Instrument, KovraError


def main(arguments: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m kovra", description="Acquire from a Kovra spectrometer.")
    commands = parser.add_subparsers(dest="command", required=True)
    acquire = commands.add_parser("acquire", help="acquire interferograms into an SPC multifile")
    acquire.add_argument("address", help='"a.b.c.d" or "a.b.c.d:port"')
    acquire.add_argument("points", type=int, help="points of the start command (each interferogram has twice as many)")
    acquire.add_argument("count", type=int, help="interferograms to acquire (at least 1)")
    acquire.add_argument("file", help="the SPC multifile to write")
    options = parser.parse_args(arguments)
    if options.points < 1 or options.count < 1:
        parser.error("points and count must be 1 or more")
    try:
        with Instrument(options.address) as instrument:
            # The loop may be late for one (it then gets the next); the file has them all.
            for interferogram in instrument.acquire(options.points, count=options.count, file=options.file):
                values = interferogram.values
                print("interferogram %d, timestamp %d, %d values, largest %g"
                      % (interferogram.number, interferogram.timestamp, len(values), max(values, key=abs)))
        print("%d interferograms in %s" % (options.count, options.file))
    except KovraError as error:
        print("kovra: %s" % error, file=sys.stderr)
        return 1
    except TimeoutError as error:
        print("kovra: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
