"""One instrument per process: the library has one streamer and keeps the
address it was made for, so the package refuses what would talk to another
instrument than the one asked for."""
import unittest

import kovra
from support import Simulator, start_script, wait_for_line


class OneInstrumentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator()
        cls.other = Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.simulator.close()
        cls.other.close()

    def test_a_second_instrument_while_one_is_open_is_refused(self):
        cases = [
            ("for another address", lambda: self.other.address),
            ("for the same address", lambda: self.simulator.address),
        ]
        with kovra.Instrument(self.simulator.address) as first:
            for name, address in cases:
                with self.subTest(name):
                    # Not a bad address: a refusal of its own, without the library's 32774.
                    with self.assertRaises(RuntimeError) as raised:
                        kovra.Instrument(address())
                    self.assertNotIsInstance(raised.exception, kovra.KovraError)
                    self.assertIn("an Instrument is already open, for " + self.simulator.address,
                                  str(raised.exception))
                    # The first goes on working.
                    self.assertEqual(first.command("valves 1 0 2\r\n"), "OK\r\n")
        self.assertEqual(self.other.connections(), 0)

    def test_after_close_only_the_first_address_is_served(self):
        kovra.Instrument(self.simulator.address).close()
        with self.assertRaises(kovra.KovraError) as raised:
            kovra.Instrument(self.other.address)
        self.assertIn(self.simulator.address, raised.exception.text)
        self.assertEqual(self.other.connections(), 0)
        # The address without its port is the same instrument only on port 443.
        with self.assertRaises(kovra.KovraError):
            kovra.Instrument("127.0.0.1")
        with kovra.Instrument(self.simulator.address) as instrument:
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")

    def test_an_address_the_library_refuses_takes_nothing(self):
        # In a process of its own: the first address the process gives counts.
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

    def test_a_dropped_instrument_lets_the_next_one_open(self):
        kovra.Instrument(self.simulator.address)  # closed by garbage collection
        with kovra.Instrument(self.simulator.address) as instrument:
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")


if __name__ == "__main__":
    unittest.main()
