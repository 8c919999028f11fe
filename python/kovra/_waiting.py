# SPDX-License-Identifier: MIT
"""Waiting for the library without holding up Ctrl-C.

Some calls of the library block for seconds (the greeting, a command's reply,
a calibration scan). Made directly, such a call would keep the interpreter
from handling a KeyboardInterrupt until it returns. Each runs on a thread of
its own instead, and the caller waits for it in short slices, so that a signal
is handled within a slice. An interrupted call goes on to its own end on its
thread (its time limit bounds it); its result is then dropped.
"""
import threading

slice_seconds = 0.1

_waiting_lock = threading.Lock()  # guards _waiting
_waiting = 0  # calls still running on their helper threads, interrupted ones included


def calls_waiting():
    """How many calls into the library still run on helper threads."""
    with _waiting_lock:
        return _waiting


def call_in_slices(function, *arguments):
    """function(*arguments) on a helper thread; returns its result."""
    outcome = {}
    done = threading.Event()

    def run():
        global _waiting
        try:
            outcome["result"] = function(*arguments)
        except BaseException as error:  # handed to the caller's thread
            outcome["error"] = error
        finally:
            with _waiting_lock:
                _waiting -= 1
            done.set()

    global _waiting
    with _waiting_lock:
        _waiting += 1

    # A daemon: an interrupted call must not keep the interpreter from exiting.
    threading.Thread(target=run, name="kovra call", daemon=True).start()
    while not done.wait(slice_seconds):
        pass
    if "error" in outcome:
        raise outcome["error"]
    return outcome["result"]
