"""The package in a program's threads, and what it makes of the values a caller passes."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import lcfit
from conftest import REALDATA


def python_script(script, cwd):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], cwd=cwd, capture_output=True,
                          text=True, timeout=600, env=dict(os.environ))


# Python ends a daemon thread that asks for the GIL during finalisation by unwinding its stack; a
# scan running there then was swallowed by a catch-all in the thread pool ("FATAL: exception not
# rethrown", SIGABRT). The thread says it has begun scanning (its only output) before the
# interpreter is told to exit, and the scan is far longer than the exit.
@pytest.mark.parametrize("workers", [1, 0])
def test_a_scan_in_a_daemon_thread_lets_the_interpreter_exit(tmp_path, workers):
    done = python_script("""
        import sys, threading
        import lcfit
        obs = lcfit.read_observations(%r)
        periods = obs.grid(order=4, pmin=1, pmax=40, oversample=400)
        started = threading.Event()
        def scan():
            started.set()
            while True:
                obs.scan(periods, workers=%d)
        threading.Thread(target=scan, daemon=True).start()
        started.wait()
        print("scanning", flush=True)
    """ % (str(REALDATA / "EROS.V"), workers), tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "scanning\n"
    assert "FATAL" not in done.stderr


def thread_count():
    return len(os.listdir("/proc/self/task"))


# workers=5000 once started and kept 5,000 threads for the rest of the process.
def test_workers_beyond_the_machine_are_capped(realdata):
    obs = lcfit.read_observations(realdata / "EROS.V")
    periods = obs.grid(order=4, pmin=2, pmax=20)
    dsp, _ = obs.scan(periods, workers=5000)
    assert np.array_equal(dsp.view(np.uint32), obs.scan(periods, workers=1)[0].view(np.uint32))
    assert thread_count() <= lcfit.worker_count() + 8
