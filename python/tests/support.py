"""What the tests of the kovra package share: the simulator program, reading
an SPC multifile back, and running a script in an interpreter of its own.

CTest hands in the built programs through the environment: KOVRA_LIBRARY (the
library the package loads) and KOVRA_SIMULATOR (the simulator program).
"""
import os
import select
import socket
import struct
import subprocess
import sys
import time
import unittest

here = os.path.dirname(os.path.abspath(__file__))
package_folder = os.path.dirname(here)
simulator_program = os.environ.get("KOVRA_SIMULATOR", "")

# Generous bounds on a hang; nothing here is expected to come near them.
start_limit_seconds = 10.0
reply_limit_seconds = 30.0


def read_line_within(stream, seconds):
    """The next line of a child's output, or "" when none comes in time."""
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else ""


class Simulator:
    """The simulator program, driven through its control channel: one
    simulated instrument on a loopback port that stays the same while its
    behaviour changes (the library keeps its first address for the process)."""

    def __init__(self):
        self._process = subprocess.Popen([simulator_program, "--control-port", "0"], stdout=subprocess.PIPE,
                                         stdin=subprocess.DEVNULL, text=True)
        line = read_line_within(self._process.stdout, start_limit_seconds)
        if not line.startswith("control listening on "):
            self.close()
            raise RuntimeError("the simulator did not start: %r" % line)
        host, port = line.split()[-1].rsplit(":", 1)
        self._control = socket.create_connection((host, int(port)), timeout=reply_limit_seconds)
        self._replies = self._control.makefile("r", encoding="ascii", newline="\n")
        self.port = int(self.request("start 127.0.0.1 0").split()[1])
        self.address = "127.0.0.1:%d" % self.port

    def request(self, line):
        self._control.sendall((line + "\n").encode("ascii"))
        answer = self._replies.readline().rstrip("\n")
        if not answer.startswith("ok"):
            raise RuntimeError("simulator: %s -> %s" % (line, answer))
        return answer

    def behave(self, **fields):
        """The behaviour from now on: the simulator's defaults but for fields
        (keyword names with "_" for "-", as its --help names them)."""
        words = ",".join("%s=%s" % (key.replace("_", "-"), value) for key, value in fields.items())
        self.request("behaviour " + (words or "greeting=ready"))

    def stop_listening(self):
        self.request("stop")

    def listen_again(self):
        self.request("start 127.0.0.1 %d" % self.port)

    def commands(self):
        """The commands the instrument received so far, as texts."""
        words = self.request("commands").split()[2:]
        return [decode_token(word) for word in words]

    def received(self):
        """Every byte the instrument received so far."""
        return decode_token(self.request("received").split()[1])

    def connections(self):
        return int(self.request("connections").split()[1])

    def clear(self):
        self.request("clear")

    def wait_for_command(self, text, seconds=reply_limit_seconds):
        return self.request("wait-command %d %s" % (int(seconds * 1000), encode_token(text))).split()[1] == "1"

    def close(self):
        if getattr(self, "_control", None) is not None:
            self._control.close()
            self._control = None
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=start_limit_seconds)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()


_reserved = " %-,;="


def encode_token(text):
    data = text.encode("latin-1")
    if not data:
        return "-"
    return "".join(chr(b) if 0x21 <= b <= 0x7E and chr(b) not in _reserved else "%%%02X" % b for b in data)


def decode_token(token):
    if token == "-":
        return ""
    out = bytearray()
    i = 0
    while i < len(token):
        if token[i] == "%":
            out.append(int(token[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(ord(token[i]))
            i += 1
    return out.decode("latin-1")


class SimulatorTestCase(unittest.TestCase):
    """Cases against one simulator for the whole class, each case starting
    from a quick scan interval and no recorded commands."""

    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.simulator.close()

    def setUp(self):
        self.simulator.behave(scan_interval=1)
        self.simulator.clear()


class SimulatorProgram:
    """The simulator program with command-line options, for a child script
    that needs an instrument of its own."""

    def __init__(self, *options):
        self._process = subprocess.Popen([simulator_program, "--port", "0", *options], stdout=subprocess.PIPE,
                                         stdin=subprocess.DEVNULL, text=True)
        line = read_line_within(self._process.stdout, start_limit_seconds)
        if not line.startswith("listening on "):
            self.close()
            raise RuntimeError("the simulator did not start: %r" % line)
        self.address = line.split()[-1]

    def close(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=start_limit_seconds)
        self._process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


def spc_subfiles(path):
    """The Y values of every subfile of an SPC multifile with float values
    and no X arrays, as tuples of floats."""
    with open(path, "rb") as stream:
        data = stream.read()
    points, = struct.unpack_from("<i", data, 4)
    count, = struct.unpack_from("<i", data, 24)
    size = 32 + 4 * points
    return [struct.unpack_from("<%df" % points, data, 512 + i * size + 32) for i in range(count)]


def as_float32(values):
    """values as the file stores them (single precision)."""
    return struct.unpack("<%df" % len(values), struct.pack("<%df" % len(values), *values))


def child_environment():
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(
        [package_folder] + ([environment["PYTHONPATH"]] if environment.get("PYTHONPATH") else []))
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    return environment


def start_script(source, *arguments):
    """source run by this interpreter in a process of its own, with the
    package importable; its output lines are read as they come."""
    return subprocess.Popen([sys.executable, "-c", source, *arguments], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, env=child_environment())


def wait_for_line(process, prefix, seconds=reply_limit_seconds):
    """Reads the child's output until a line that starts with prefix; that
    line, or None when the child ends or goes quiet first."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = read_line_within(process.stdout, deadline - time.monotonic())
        if not line:
            return None
        if line.startswith(prefix):
            return line.rstrip("\n")
    return None
