"""Instruments side by side: each Instrument has a handle of the library's own,
so a process has any number of them, one per address."""
import threading
import unittest

import kovra
from support import Simulator, start_script, wait_for_line

instrument_in_use = 22
points = 1024


class InstrumentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator()
        cls.other = Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.simulator.close()
        cls.other.close()

    def setUp(self):
        for simulator in (self.simulator, self.other):
            simulator.behave(scan_interval=1)

    def test_two_instruments_are_open_at_once(self):
        with kovra.Instrument(self.simulator.address) as first, kovra.Instrument(self.other.address) as second:
            self.assertEqual(first.command("valves 1 0 2\r\n"), "OK\r\n")
            self.assertEqual(second.command("valves 3 0 4\r\n"), "OK\r\n")
        self.assertIn("valves 1 0 2\r\n", self.simulator.received())
        self.assertNotIn("valves 3 0 4\r\n", self.simulator.received())
        self.assertIn("valves 3 0 4\r\n", self.other.received())

    def test_two_instruments_acquire_at_once_each_from_its_own(self):
        self.simulator.behave(scan_interval=1, burst_index=300)
        self.other.behave(scan_interval=1, burst_index=600)
        taken = {}

        def acquire(instrument, name):
            taken[name] = [max(range(points), key=lambda i: abs(interferogram.values[i]))
                           for interferogram in instrument.acquire(points, skip=0, count=3)]

        with kovra.Instrument(self.simulator.address) as first, kovra.Instrument(self.other.address) as second:
            threads = [threading.Thread(target=acquire, args=(first, "first")),
                       threading.Thread(target=acquire, args=(second, "second"))]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(60)
        self.assertTrue(taken["first"])
        self.assertTrue(taken["second"])
        self.assertEqual(set(taken["first"]), {300}, "the first instrument's centre burst")
        self.assertEqual(set(taken["second"]), {600}, "the second instrument's centre burst")

    def test_the_same_address_twice_is_refused_with_22(self):
        cases = [
            ("as given", lambda: self.simulator.address),
            ("with the default port spelt out", lambda: "127.0.0.1:443"),
        ]
        with kovra.Instrument(self.simulator.address) as first, kovra.Instrument("127.0.0.1", connect=False):
            for name, address in cases:
                with self.subTest(name):
                    with self.assertRaises(kovra.KovraError) as raised:
                        kovra.Instrument(address())
                    self.assertEqual(raised.exception.code, instrument_in_use)
                    self.assertIn(address(), raised.exception.text)
                    # The first goes on working.
                    self.assertEqual(first.command("valves 1 0 2\r\n"), "OK\r\n")

    def test_a_closed_or_dropped_instrument_lets_its_address_open_again(self):
        kovra.Instrument(self.simulator.address).close()
        kovra.Instrument(self.simulator.address)  # closed by garbage collection
        with kovra.Instrument(self.simulator.address) as instrument:
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")

    def test_an_address_the_library_refuses_takes_nothing(self):
        # In a process of its own, as a host would meet it first.
        child = start_script(
            "import sys, kovra\n"
            "try:\n"
            "    kovra.Instrument('127.0.0.1:99999')\n"
            "except kovra.KovraError as error:\n"
            "    print('refused', error.code, flush=True)\n"
            "with kovra.Instrument(sys.argv[1]) as instrument:\n"
            "    print('reply', repr(instrument.command('valves 1 0 2\\r\\n')), flush=True)\n",
            self.simulator.address)
        try:
            self.assertEqual(wait_for_line(child, "refused"), "refused 32774")
            self.assertEqual(wait_for_line(child, "reply"), "reply 'OK\\r\\n'")
        finally:
            child.communicate(timeout=30)
        self.assertEqual(child.returncode, 0)


if __name__ == "__main__":
    unittest.main()
