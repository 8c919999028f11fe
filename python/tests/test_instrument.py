"""Instrument: opening, commands and calibration scans against the simulator."""
import unittest

import kovra
from support import SimulatorTestCase


class InstrumentTest(SimulatorTestCase):

    def test_command_is_sent_as_given_and_returns_the_reply(self):
        with kovra.Instrument(self.simulator.address) as instrument:
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")
            self.assertEqual(instrument.command(b"savesafe 1 0 2 0\r\n"), "OK\r\n")
        self.assertIn("valves 1 0 2\r\nsavesafe 1 0 2 0\r\n", self.simulator.received())

    def test_a_failed_command_raises_the_library_code_and_text(self):
        cases = [
            ("an ERROR reply", dict(reply="error"), 4, "An error occured on the spectrometer"),
            ("no reply within the 5 s limit", dict(reply="none"), 3, "Timed out waiting for OK"),
        ]
        for name, behaviour, code, text in cases:
            with self.subTest(name):
                self.simulator.behave(**behaviour)
                with kovra.Instrument(self.simulator.address) as instrument:
                    with self.assertRaises(kovra.KovraError) as raised:
                        instrument.command("valves 1 0 2\r\n")
                self.assertEqual(raised.exception.code, code)
                self.assertEqual(raised.exception.text, text)
                self.assertIn(text, str(raised.exception))
                self.assertIn(str(code), str(raised.exception))

    def test_calibration_gives_skip_and_centre_burst(self):
        cases = [
            ("burst far from the start", 1000, (744, 1000)),
            ("burst within the 256 points kept ahead", 200, (0, 200)),
        ]
        for name, burst, expected in cases:
            with self.subTest(name):
                self.simulator.behave(scan_interval=1, burst_index=burst)
                with kovra.Instrument(self.simulator.address) as instrument:
                    self.assertEqual(instrument.calibrate(1024), expected)

    def test_a_refused_connection_raises(self):
        self.simulator.stop_listening()
        try:
            with self.assertRaises(kovra.KovraError) as raised:
                kovra.Instrument(self.simulator.address)
        finally:
            self.simulator.listen_again()
        self.assertEqual(raised.exception.code, 0x8000 + 10061)
        self.assertIn("10061", raised.exception.text)
        # The failure left nothing open.
        with kovra.Instrument(self.simulator.address) as instrument:
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")

    def test_without_connect_the_first_call_connects(self):
        before = self.simulator.connections()
        with kovra.Instrument(self.simulator.address, connect=False) as instrument:
            self.assertEqual(self.simulator.connections(), before)
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")
        self.assertEqual(self.simulator.connections(), before + 1)

    def test_a_command_after_an_acquisition_reconnects(self):
        # An acquisition's end closes the connection; the next command opens it again.
        with kovra.Instrument(self.simulator.address) as instrument:
            self.assertEqual(len(list(instrument.acquire(256, count=1, skip=0))), 1)
            self.assertEqual(instrument.command("valves 1 0 2\r\n"), "OK\r\n")

    def test_a_closed_instrument_refuses_calls(self):
        instrument = kovra.Instrument(self.simulator.address)
        instrument.close()
        with self.assertRaises(ValueError):
            instrument.command("valves 1 0 2\r\n")


if __name__ == "__main__":
    unittest.main()
