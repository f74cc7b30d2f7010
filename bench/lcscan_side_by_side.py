#!/usr/bin/python3
"""lcscan per trial period beside lcfit's dialogue and astropy's chi2 periodogram, on the same
observations and the same trial periods, in one run.

The grid is an even period grid (lcscan --step), which is exactly the dialogue's plain scan, so
all three fit the same periods: lcscan writes its table (and nothing on a terminal); the dialogue
runs one settings line with its console sent to /dev/null (the console costs nothing here);
astropy runs LombScargle(t, y, dy, nterms=order).power(24 / periods, method="chi2"). Loading
is timed apart (a run of one trial) and subtracted for lcscan and lcfit.

  bench/lcscan_side_by_side.py [--build build-bench] [--repeat 3] [--threads N]
"""

import argparse
import math
import os
import random
import subprocess
import tempfile
import time

import numpy as np
from astropy.timeseries import LombScargle

# name, observations, light curves, order, first period (h), step (h), trials
CASES = [
    ("1,000 obs, order 4, 20,000 periods", 1000, 1, 4, 7.0, 0.00002, 20000),
    ("366 obs in 7 seasons (CEP0002-like), order 4, 50,000 periods", 366, 7, 4, 74.0, 0.00002, 50000),
    ("20,000 obs, order 10, 600 periods", 20000, 1, 10, 7.0, 0.00002, 600),
]


def observations(count, curves, seed=7):
    rng = random.Random(seed)
    lines, t, y, dy = [], [], [], []
    per_curve = count // curves
    for c in range(curves):
        lines.append("BENCH    CURVE-%-3d" % (c + 1))
        for _ in range(per_curve):
            time_ = 55000.0 + c * 300 + rng.uniform(0.0, 200.0)
            sigma = rng.choice((0.008, 0.010, 0.012))
            mag = 12.0 + 0.05 * c + 0.3 * math.sin(2 * math.pi * time_ * 24.0 / 7.3) + rng.gauss(0.0, sigma)
            line = "V         %11.5f       %6.3f%5.3f" % (time_, mag, sigma)
            lines.append(line)
            t.append(float(line[10:21]))
            y.append(float(line[28:34]))
            dy.append(float(line[34:39]))
    lines.append("*")
    return "\n".join(lines) + "\n", np.array(t), np.array(y), np.array(dy)


def timed(function, repeat):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", default="")
    args = parser.parse_args()
    lcscan = os.path.abspath(os.path.join(args.build, "lcscan"))
    lcfit = os.path.abspath(os.path.join(args.build, "lcfit"))
    env = dict(os.environ)
    if args.threads:
        env["LCFIT_THREADS"] = args.threads
    print("processor:", next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?"),
          "| CPUs:", os.cpu_count(), "| LCFIT_THREADS:", args.threads or "all")
    print("%-62s %12s %12s %12s %8s %8s" % ("case (us per trial period)", "lcscan", "dialogue", "astropy", "x dlg", "x astropy"))
    for name, count, curves, order, first, step, trials in CASES:
        text, t, y, dy = observations(count, curves)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "BENCH.V"), "w") as f:
                f.write(text)

            def dialogue(n):
                entry = "%5d%10.5f%10.5f%5d" % (order, first, step, n)
                subprocess.run([lcfit], cwd=folder, env=env, input=("BENCH\n%s\nS\nX\n" % entry).encode(), check=True,
                               stdout=subprocess.DEVNULL)

            # lcscan's order is given on its command line.
            def scan_order(n):
                end = first + step * (n - 1) if n > 1 else first + step / 2
                subprocess.run([lcscan, "BENCH.V", "--order", str(order), "--periods", "%r:%r" % (first, end), "--step",
                                repr(step), "--force", "--no-compare", "--minima", "1", "--no-refine", "-o", "T.csv"],
                               cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            lcscan_time = timed(lambda: scan_order(trials), args.repeat) - timed(lambda: scan_order(1), args.repeat)
            dialogue_time = timed(lambda: dialogue(trials), args.repeat) - timed(lambda: dialogue(1), args.repeat)
        periods = first + step * np.arange(trials)
        frequency = 24.0 / periods
        model = LombScargle(t, y, dy, nterms=order)
        astropy_time = timed(lambda: model.power(frequency, method="chi2"), 1)
        per = lambda seconds: 1e6 * seconds / trials
        print("%-62s %12.2f %12.2f %12.2f %8.2f %8.2f" % (name, per(lcscan_time), per(dialogue_time), per(astropy_time),
                                                          dialogue_time / lcscan_time, astropy_time / lcscan_time))


if __name__ == "__main__":
    main()
