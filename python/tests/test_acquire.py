"""Instrument.acquire: the iterator of interferograms, its file, and how a
run ends: by its count, by leaving the loop, on an error, on silence."""
import gc
import os
import shutil
import signal
import tempfile
import threading
import time
import unittest

import kovra
from support import SimulatorTestCase, as_float32, reply_limit_seconds, spc_subfiles

points = 256


class AcquireTest(SimulatorTestCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="kovraPython")
        self.instrument = kovra.Instrument(self.simulator.address)

    def tearDown(self):
        self.instrument.close()
        shutil.rmtree(self.folder)

    def file(self, name="run.spc"):
        return os.path.join(self.folder, name)

    def test_count_interferograms_arrive_numbered_as_the_file_holds_them(self):
        taken = list(self.instrument.acquire(points, count=3, skip=0, file=self.file()))
        # A loop that is late for one gets the next (a loaded machine may
        # make it so); the last one always arrives.
        numbers = [i.number for i in taken]
        self.assertEqual(numbers, sorted(set(numbers)))
        self.assertEqual(numbers[-1], 2)
        self.assertTrue(all(len(i.values) == 2 * points for i in taken))
        self.assertEqual(sorted(i.timestamp for i in taken), [i.timestamp for i in taken])
        stored = spc_subfiles(self.file())
        self.assertEqual(len(stored), 3)
        for interferogram in taken:
            self.assertEqual(as_float32(interferogram.values), stored[interferogram.number])
        # Each interferogram has values of its own: the file's differ from one to the next.
        self.assertNotEqual(stored[1], stored[2])
        self.assertNotEqual(as_float32(taken[-1].values), stored[1])

    def test_skip_comes_from_a_calibration_scan_unless_given(self):
        # The calibration looks for the burst among the first points values.
        cases = [
            ("skip None: a calibration scan first", None, ["start 1 1024 0 0", "stop", "start 1 1024 0 744"]),
            ("skip given: no calibration scan", 5, ["start 1 1024 0 5"]),
        ]
        for name, skip, commands in cases:
            with self.subTest(name):
                self.simulator.clear()
                self.assertEqual(len(list(self.instrument.acquire(1024, count=1, skip=skip))), 1)
                self.assertEqual(self.simulator.commands()[:len(commands)], commands)

    def test_scans_and_gain_go_into_the_start_command(self):
        list(self.instrument.acquire(points, scans=2, gain=3, skip=0, count=1))
        self.assertEqual(self.simulator.commands()[0], "start 2 256 3 0")

    def test_leaving_the_loop_stops_the_run_and_completes_the_file(self):
        def by_break(acquisition):
            for taken, _ in enumerate(acquisition, 1):
                if taken == 3:
                    break

        def by_exception(acquisition):
            with self.assertRaises(ZeroDivisionError):
                for taken, _ in enumerate(acquisition, 1):
                    if taken == 3:
                        1 / 0

        def by_garbage_collection(acquisition):
            for _ in range(3):
                next(acquisition)

        def by_close(acquisition):
            for _ in range(3):
                next(acquisition)
            acquisition.close()

        for name, leave in [("break", by_break), ("an exception in the loop", by_exception),
                            ("garbage collection", by_garbage_collection), ("close()", by_close)]:
            with self.subTest(name):
                self.simulator.clear()
                path = self.file(name.replace(" ", "") + ".spc")
                leave(self.instrument.acquire(points, skip=0, file=path))
                gc.collect()
                self.assertTrue(self.simulator.wait_for_command("stop"))
                # Complete as soon as the run has stopped: every header counts what was written.
                self.assertGreaterEqual(len(spc_subfiles(path)), 3)
                # Nothing of the old run is left to refuse the next.
                self.assertEqual(len(list(self.instrument.acquire(points, count=1, skip=0))), 1)

    def test_a_close_from_another_thread_ends_the_iteration_at_once(self):
        # The iterating thread is waiting for the next interferogram when the
        # run is closed under it: it ends (StopIteration) instead of waiting on
        # events that the close has destroyed.
        def by_close(acquisition):
            acquisition.close()

        def by_closing_the_instrument(acquisition):
            self.instrument.close()

        def by_ctrl_c_in_a_with_block(acquisition):
            main = threading.main_thread().ident
            threading.Timer(0.05, signal.pthread_kill, (main, signal.SIGINT)).start()
            with self.assertRaises(KeyboardInterrupt):
                with acquisition:
                    time.sleep(30)

        for name, closing in [("close()", by_close), ("Instrument.close()", by_closing_the_instrument),
                              ("Ctrl-C in the main thread", by_ctrl_c_in_a_with_block)]:
            with self.subTest(name):
                if self.instrument._closed:
                    self.instrument = kovra.Instrument(self.simulator.address)
                self.simulator.behave(scan_interval=300)
                acquisition = self.instrument.acquire(points, skip=0, timeout=20)
                first = threading.Event()
                outcome = {}

                def iterate():
                    try:
                        for _ in acquisition:
                            first.set()
                        outcome["ended"] = "StopIteration"
                    except BaseException as error:
                        outcome["ended"] = repr(error)

                iterating = threading.Thread(target=iterate, daemon=True)
                iterating.start()
                self.assertTrue(first.wait(reply_limit_seconds))
                closed = time.monotonic()
                closing(acquisition)
                iterating.join(reply_limit_seconds)
                self.assertFalse(iterating.is_alive(), "the iteration did not end")
                self.assertEqual(outcome.get("ended"), "StopIteration")
                # A generous bound: the run's own time limits are 20 s and more.
                self.assertLess(time.monotonic() - closed, 10.0)
                self.assertTrue(self.simulator.wait_for_command("stop"))
                self.assertEqual(list(acquisition), [])

    def test_a_second_acquisition_while_one_is_open_is_refused(self):
        running = self.instrument.acquire(points, skip=0)
        next(running)
        with self.assertRaises(kovra.KovraError) as raised:
            self.instrument.acquire(points, skip=0)
        self.assertEqual(raised.exception.code, 17)
        running.close()
        self.assertEqual(len(list(self.instrument.acquire(points, count=1, skip=0))), 1)

    def test_a_run_that_ends_on_an_error_raises_its_code(self):
        self.simulator.behave(scan_interval=1, close_after_frames=2)
        taken = []
        with self.assertRaises(kovra.KovraError) as raised:
            for interferogram in self.instrument.acquire(points, skip=0, count=5):
                taken.append(interferogram.number)
        # Interferogram 1 came before the error; 0 too, unless the loop was late for it.
        self.assertEqual(taken[-1], 1)
        self.assertLessEqual(set(taken), {0, 1})
        self.assertEqual(raised.exception.code, 0x8001)
        self.assertEqual(raised.exception.text, "WIL_EOF Socket has been closed.")

    def test_no_interferogram_within_the_timeout_raises(self):
        self.simulator.behave(silent=1)
        begin = time.monotonic()
        with self.assertRaises(TimeoutError):
            next(self.instrument.acquire(points, skip=0, timeout=0.3))
        self.assertGreaterEqual(time.monotonic() - begin, 0.3)
        self.assertTrue(self.simulator.wait_for_command("stop"))

    def test_bad_arguments_are_refused_before_a_run(self):
        for name, arguments in [("no points", dict(points=0)), ("no time to wait", dict(points=points, timeout=0))]:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    self.instrument.acquire(skip=0, **arguments)
        self.assertEqual(self.simulator.commands(), [])


if __name__ == "__main__":
    unittest.main()
