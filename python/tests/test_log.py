"""set_log_handler: the library's lines in Python's logging, from every thread."""
import logging
import unittest

import kovra
from support import Simulator


class Collected(logging.Handler):
    def __init__(self):
        super().__init__(logging.DEBUG)
        self.records = []

    def emit(self, record):
        self.records.append(record)

    def messages(self):
        return [record.getMessage() for record in self.records]


class LogHandlerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator()
        cls.simulator.behave(scan_interval=1)

    @classmethod
    def tearDownClass(cls):
        cls.simulator.close()

    def collect(self, logger):
        collected = Collected()
        logger.addHandler(collected)
        logger.setLevel(logging.DEBUG)
        self.addCleanup(logger.removeHandler, collected)
        return collected

    def test_lines_of_the_host_thread_and_the_worker_reach_the_kovra_logger(self):
        collected = self.collect(logging.getLogger("kovra"))
        kovra.set_log_handler()
        with kovra.Instrument(self.simulator.address) as instrument:
            instrument.command("valves 1 0 2\r\n")
            list(instrument.acquire(256, count=1, skip=0))
        messages = collected.messages()
        self.assertIn("KovraStreamer: kovra_start scans= 1; points= 256; gain= 0; skip= 0; files= 1", messages)
        self.assertIn("Entering ScanThread, starting sequence", messages)  # the library's worker thread
        self.assertTrue(all(record.levelno == logging.DEBUG for record in collected.records))
        self.assertFalse([m for m in messages if m.endswith("\n")])

    def test_another_logger_takes_the_lines_from_then_on(self):
        default = self.collect(logging.getLogger("kovra"))
        chosen = self.collect(logging.getLogger("kovraTest.chosen"))
        kovra.set_log_handler(logging.getLogger("kovraTest.chosen"))
        self.addCleanup(kovra.set_log_handler)
        with kovra.Instrument(self.simulator.address) as instrument:
            instrument.command("valves 1 0 2\r\n")
        self.assertTrue(chosen.records)
        self.assertFalse(default.records)

    def test_the_level_given_is_the_level_of_every_record(self):
        collected = self.collect(logging.getLogger("kovra"))
        kovra.set_log_handler(level=logging.INFO)
        self.addCleanup(kovra.set_log_handler)
        with kovra.Instrument(self.simulator.address) as instrument:
            instrument.command("valves 1 0 2\r\n")
        self.assertTrue(collected.records)
        self.assertTrue(all(record.levelno == logging.INFO for record in collected.records))


if __name__ == "__main__":
    unittest.main()
