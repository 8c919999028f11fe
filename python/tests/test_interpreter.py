"""The package and the interpreter around it: Ctrl-C during the library's
waits, and the interpreter's exit while a run still goes on. Each case runs
in an interpreter of its own."""
import os
import shutil
import signal
import socket
import tempfile
import time
import unittest

from support import SimulatorProgram, spc_subfiles, start_script, wait_for_line

# Waits that a missed Ctrl-C would sit out: the library's 20 s without data.
hang_bound_seconds = 15.0


class InterruptTest(unittest.TestCase):
    def test_ctrl_c_interrupts_every_wait(self):
        # The simulator sends nothing after "start": without the interrupt
        # each wait would last until the library's 20 s dead-man limit.
        cases = [
            ("waiting for an interferogram", "next(instrument.acquire(256, skip=0, timeout=60))"),
            ("during a calibration scan", "instrument.calibrate(256)"),
        ]
        for name, call in cases:
            with self.subTest(name), SimulatorProgram("--silent") as simulator:
                child = start_script(
                    "import sys, kovra\n"
                    "instrument = kovra.Instrument(sys.argv[1])\n"
                    "print('waiting', flush=True)\n"
                    "try:\n"
                    "    %s\n"
                    "except KeyboardInterrupt:\n"
                    "    print('interrupted', flush=True)\n" % call,
                    simulator.address)
                self.assertEqual(wait_for_line(child, "waiting"), "waiting")
                time.sleep(0.3)  # into the wait
                begin = time.monotonic()
                child.send_signal(signal.SIGINT)
                line = wait_for_line(child, "interrupted", hang_bound_seconds)
                self.assertLess(time.monotonic() - begin, hang_bound_seconds)
                _, errors = child.communicate(timeout=30)
                self.assertEqual(line, "interrupted", errors)
                self.assertEqual(child.returncode, 0, errors)


class InterruptedConnectTest(unittest.TestCase):
    """Ctrl-C while the library waits for a greeting that never comes (up to
    10 s): the cleanup after it must not wait for that connect as well."""

    # What Ctrl-C may take at most, a generous bound on a cleanup that
    # waited for the connect; it ends within a tenth of a second here.
    ends_within_seconds = 2.0

    def test_ctrl_c_during_a_connect_ends_at_once(self):
        # Each script is interrupted 0.3 s into a connect and prints, after
        # what follows the interrupt, the seconds since the signal.
        interrupt = ("import signal, sys, threading, time, kovra\n"
                     "raised = []\n"
                     "def ctrl_c():\n"
                     "    raised.append(time.monotonic())\n"
                     "    signal.raise_signal(signal.SIGINT)\n"
                     "threading.Timer(0.3, ctrl_c).start()\n")
        cases = [
            ("the constructor cleans up", True,
             "try:\n"
             "    kovra.Instrument(sys.argv[1])\n"
             "except KeyboardInterrupt:\n"
             "    print('ended %.3f' % (time.monotonic() - raised[0]), flush=True)\n"),
            ("garbage collection closes it", True,
             "instrument = kovra.Instrument(sys.argv[1], connect=False)\n"
             "try:\n"
             "    instrument.command('valves 1 0 2\\r\\n')\n"
             "except KeyboardInterrupt:\n"
             "    pass\n"
             "del instrument  # the last reference, once the traceback that held it is gone\n"
             "print('ended %.3f' % (time.monotonic() - raised[0]), flush=True)\n"),
            ("interpreter exit closes it", False,
             "instrument = kovra.Instrument(sys.argv[1], connect=False)\n"
             "try:\n"
             "    instrument.command('valves 1 0 2\\r\\n')\n"
             "except KeyboardInterrupt:\n"
             "    print('interrupted', flush=True)\n"),
        ]
        for name, reports, body in cases:
            with self.subTest(name), socket.socket() as listener:
                # Connections complete in the backlog and never hear a word.
                listener.bind(("127.0.0.1", 0))
                listener.listen(4)
                address = "127.0.0.1:%d" % listener.getsockname()[1]
                child = start_script(interrupt + body, address)
                if reports:
                    line = wait_for_line(child, "ended", hang_bound_seconds)
                    _, errors = child.communicate(timeout=30)
                    self.assertIsNotNone(line, errors)
                    self.assertLess(float(line.split()[1]), self.ends_within_seconds, line)
                else:
                    self.assertEqual(wait_for_line(child, "interrupted", hang_bound_seconds), "interrupted")
                    begin = time.monotonic()
                    _, errors = child.communicate(timeout=30)
                    self.assertLess(time.monotonic() - begin, self.ends_within_seconds)
                self.assertEqual(child.returncode, 0, errors)
                self.assertNotIn("Traceback", errors)


class ExitDuringARunTest(unittest.TestCase):
    def test_the_interpreter_exits_cleanly_while_a_run_goes_on(self):
        # Each script leaves a run going (count 0) and its instrument open,
        # and ends the interpreter.
        cases = [
            ("the iterator kept, log lines routed", True, "run = instrument.acquire(256, skip=0, file=path)\n"
                                                          "next(run); next(run)\n"),
            ("the iterator kept, no log routing", False, "run = instrument.acquire(256, skip=0, file=path)\n"
                                                         "next(run); next(run)\n"),
            ("sys.exit inside the loop", True, "for interferogram in instrument.acquire(256, skip=0, file=path):\n"
                                               "    if interferogram.number >= 1:\n"
                                               "        sys.exit(0)\n"),
        ]
        for name, route, body in cases:
            with self.subTest(name), SimulatorProgram("--scan-interval", "1") as simulator:
                folder = tempfile.mkdtemp(prefix="kovraPython")
                self.addCleanup(shutil.rmtree, folder)
                path = os.path.join(folder, "run.spc")
                script = ("import logging, sys, kovra\n"
                          "path = sys.argv[2]\n"
                          + ("logging.basicConfig(level=logging.DEBUG, stream=sys.stderr)\n"
                             "kovra.set_log_handler()\n" if route else "")
                          + "instrument = kovra.Instrument(sys.argv[1])\n"
                          + body)
                child = start_script(script, simulator.address, path)
                _, errors = child.communicate(timeout=60)
                self.assertEqual(child.returncode, 0, errors[-2000:])
                self.assertNotIn("Traceback", errors)
                if route:
                    self.assertIn("DEBUG:kovra:Entering ScanThread, starting sequence", errors)
                # The run was stopped: its file is complete.
                self.assertGreaterEqual(len(spc_subfiles(path)), 2)

    def test_the_interpreter_exits_while_a_call_waits_in_the_library(self):
        # An interrupted calibration goes on in the library until its time
        # limit; the interpreter does not wait for it, nor crash on it.
        with SimulatorProgram("--silent") as simulator:
            child = start_script(
                "import logging, signal, sys, threading, kovra\n"
                "logging.basicConfig(level=logging.DEBUG, stream=sys.stderr)\n"
                "kovra.set_log_handler()\n"
                "instrument = kovra.Instrument(sys.argv[1])\n"
                "threading.Timer(0.3, signal.raise_signal, (signal.SIGINT,)).start()\n"
                "try:\n"
                "    instrument.calibrate(256)\n"
                "except KeyboardInterrupt:\n"
                "    print('interrupted', flush=True)\n",
                simulator.address)
            begin = time.monotonic()
            output, errors = child.communicate(timeout=60)
            self.assertLess(time.monotonic() - begin, hang_bound_seconds)
        self.assertEqual(output, "interrupted\n")
        self.assertEqual(child.returncode, 0, errors[-2000:])


if __name__ == "__main__":
    unittest.main()
