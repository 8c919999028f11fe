"""Runs one test module of the kovra package for CTest: exit status 0 when
its cases pass, 77 (CTest's skip) when every case was skipped, 1 otherwise.

    python3 run.py MODULE
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    module = sys.argv[1]
    suite = unittest.defaultTestLoader.loadTestsFromName(module)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        for _, reason in result.skipped[:1]:
            print("skipped: %s" % reason)
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
