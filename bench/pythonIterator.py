"""The Python side of pythonIteratorBench: an Instrument of the package kovra
on the benchmark's frame pump. Each line of standard input is a number of
interferograms; the script takes a run of that many through
Instrument.acquire (every interferogram fetched into its own array, as a
user's loop receives it) and answers with one line: interferograms per second
from the start of the run to its end, and how many the loop received.

    python3 pythonIterator.py ADDRESS Q
"""
import sys
import time

import kovra
import kovra._values


def main():
    address, q = sys.argv[1], int(sys.argv[2])
    instrument = kovra.Instrument(address, connect=False)
    print("ready numpy=%d" % (kovra._values.numpy is not None), flush=True)
    for line in sys.stdin:
        frames = int(line)
        # Connected before the clock starts, as the C host is: each run's end
        # closes the connection.
        instrument._connect()
        received = 0
        begin = time.monotonic()
        for _ in instrument.acquire(q, count=frames, skip=0, timeout=10.0):
            received += 1
        print("%.3f %d" % (frames / (time.monotonic() - begin), received), flush=True)
    instrument.close()


if __name__ == "__main__":
    main()
