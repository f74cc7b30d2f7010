#!/usr/bin/python3
"""A survey-length scan, one core against all: lcscan over 200,000 trial periods of case 1's
star (1,000 observations over 60 days, order 4, bench/side_by_side.py), on one core (taskset -c 0,
LCFIT_THREADS=1) and on every core, beside astropy's chi2 periodogram of the same periods.

A run of 20,000 trials on 15 cores lasts some 40 ms, of which the start of the run (the workers'
tables, their first page faults) takes about 3; over a long scan that start is spread thin, and
what remains is how the fits themselves scale. Each lcscan figure is a whole run (best of
--repeat), its table written; the per-trial figures subtract a run of one trial (the loading).

  bench/long_scan.py [--lcscan build-bench/lcscan] [--trials 200000] [--repeat 3]
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from astropy.timeseries import LombScargle

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import side_by_side  # noqa: E402
from side_by_side import make_observations, processor  # noqa: E402

ORDER = 4
FIRST = 7.0  # hours
STEP = 0.00003  # hours


def best_of(repeat, function):
    """The shortest time of `repeat` calls of function()."""
    best, _ = side_by_side.best_of(repeat, lambda: side_by_side.timed(function))
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lcscan", default="build-bench/lcscan")
    parser.add_argument("--trials", type=int, default=200000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    lcscan = os.path.abspath(args.lcscan)
    text, t, y, dy = make_observations(1000, 1)
    print("processor: %s" % processor())
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "BENCH.V"), "w") as f:
            f.write(text)

        def scan(trials, one_core):
            last = FIRST + STEP * (trials - 1) if trials > 1 else FIRST + STEP / 2
            command = [lcscan, "BENCH.V", "--order", str(ORDER), "--periods", "%r:%r" % (FIRST, last), "--step",
                       repr(STEP), "--force", "--no-compare", "--minima", "1", "--no-refine", "-o", "T.csv"]
            env = dict(os.environ)
            if one_core:
                command = ["taskset", "-c", "0"] + command
                env["LCFIT_THREADS"] = "1"
            subprocess.run(command, cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

        figures = {}
        for one_core in (True, False):
            whole = best_of(args.repeat, lambda: scan(args.trials, one_core))
            loading = best_of(args.repeat, lambda: scan(1, one_core))
            figures[one_core] = (whole, whole - loading)
    periods = FIRST + STEP * np.arange(args.trials)
    model = LombScargle(t, y, dy, nterms=ORDER)
    astropy = best_of(1, lambda: model.power(24.0 / periods, method="chi2"))
    us = lambda seconds: seconds / args.trials * 1e6
    print("long scan: 1,000 obs, 1 curve, order %d, %d trial periods (lcscan, its table written)" % (ORDER, args.trials))
    for one_core, label in ((True, "one core"), (False, "all cores")):
        whole, fits = figures[one_core]
        print("  lcscan, %-9s  run %7.3f s   %6.2f us per trial period   ratio astropy/lcscan %.2f" %
              (label, whole, us(fits), astropy / fits))
    print("  astropy chi2                       %6.2f us per trial period" % us(astropy))
    print("  one core to all: %.1f for the whole runs, %.1f per trial period" %
          (figures[True][0] / figures[False][0], figures[True][1] / figures[False][1]))


if __name__ == "__main__":
    main()
