#!/usr/bin/python3
"""The screened scan side by side with the exact scan (lcscan --exact-scan) and astropy's chi2
periodogram, in one run, on the cases of the screened scan's issue:

  nightly   280 observations on 64 nightly zero points over five years, order 3, lcscan's
            default grid (1 h to 300 h, some 1.3 million trials)
  long      1,000 observations over 210 days, one light curve, order 4, lcscan's default grid
            (some 200,000 trials)
  wide      3,000 observations over 210 days, the same grid
  survey    300 observations over five years, one light curve, order 4, a 0.1-10 day grid
            (some 7 x 10^5 trials): one object of a survey

Each lcscan figure is a whole run (best of --repeat; reading, scan, minima refined, table
written, no model comparison), on every core unless LCFIT_THREADS says otherwise. The two
scans' JSON documents must be equal (the screened scan's answers are the exact ones): the
script says so for each case, and fails otherwise. astropy's chi2 fits one offset for all
observations (it has no zero point per light curve) and is timed on --astropy-trials trials of
the same grid, its time per trial scaled to the whole grid.

  bench/screened_scan.py [--lcscan build-bench/lcscan] [--cases nightly,long,wide,survey]
                         [--repeat 1] [--astropy-trials 20000] [--no-exact]
"""

import argparse
import json
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy as np
from astropy.timeseries import LombScargle

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import side_by_side  # noqa: E402
from side_by_side import processor  # noqa: E402


def nightly_observations(nights=64, observations=280, years=5.0, seed=11):
    """`observations` spread over `nights` nights of a star of 7.3 h, each night a light curve of
    its own (a zero point per night)."""
    rng = random.Random(seed)
    starts = sorted(rng.sample(range(int(365.25 * years)), nights))
    per = [observations // nights + (1 if n < observations % nights else 0) for n in range(nights)]
    lines, t, y, dy = [], [], [], []
    for n, (start, count) in enumerate(zip(starts, per)):
        lines.append("BENCH    NIGHT-%-3d                 PH 0.0" % (n + 1))
        offset = rng.uniform(-0.3, 0.3)
        for time_ in sorted(55000.2 + start + rng.uniform(0.0, 0.3) for _ in range(count)):
            mag = 12.0 + offset + 0.3 * math.sin(2 * math.pi * time_ * 24.0 / 7.3) + rng.gauss(0.0, 0.01)
            line = "V         %11.5f       %6.3f%5.3f" % (time_, mag, 0.01)
            lines.append(line)
            t.append(float(line[10:21]))
            y.append(float(line[28:34]))
            dy.append(float(line[34:39]))
    return "\n".join(lines) + "\n", np.array(t), np.array(y), np.array(dy)


def survey_observations(count=300, years=5.0, seed=13):
    """One light curve of `count` observations over `years`, a 7.3 h sinusoid."""
    rng = random.Random(seed)
    lines, t, y, dy = ["BENCH    SURVEY                    PH 0.0"], [], [], []
    for time_ in sorted(55000.0 + rng.uniform(0.0, 365.25 * years) for _ in range(count)):
        mag = 12.0 + 0.3 * math.sin(2 * math.pi * time_ * 24.0 / 7.3) + rng.gauss(0.0, 0.01)
        line = "V         %11.5f       %6.3f%5.3f" % (time_, mag, 0.01)
        lines.append(line)
        t.append(float(line[10:21]))
        y.append(float(line[28:34]))
        dy.append(float(line[34:39]))
    return "\n".join(lines) + "\n", np.array(t), np.array(y), np.array(dy)



# name: (title, observations, order, grid options, target)
CASES = {
    "nightly": ("280 obs on 64 nightly zero points, order 3, default grid", lambda: nightly_observations(), 3, [],
                "30x faster than --exact-scan"),
    "long": ("1,000 obs over 210 d, 1 curve, order 4, default grid", lambda: survey_observations(1000, 210 / 365.25),
             4, [], "0.2 us a trial"),
    "wide": ("3,000 obs over 210 d, 1 curve, order 4, default grid", lambda: survey_observations(3000, 210 / 365.25),
             4, [], "0.5 us a trial"),
    "survey": ("300 obs over 5 years, 1 curve, order 4, 0.1-10 d", lambda: survey_observations(), 4,
               ["--periods", "2.4:240"], "0.1 s for the scan"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lcscan", default="build-bench/lcscan")
    parser.add_argument("--cases", default="nightly,long,wide,survey")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--astropy-trials", type=int, default=20000)
    parser.add_argument("--no-exact", action="store_true", help="skip the exact scans (the longest runs)")
    args = parser.parse_args()
    lcscan = os.path.abspath(args.lcscan)
    print("processor: %s; LCFIT_THREADS=%s" % (processor(), os.environ.get("LCFIT_THREADS", "(all)")))
    failed = False
    for name in args.cases.split(","):
        title, observations, order, grid, target = CASES[name]
        text, t, y, dy = observations()
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "BENCH.V"), "w") as f:
                f.write(text)

            def run(*extra):
                command = [lcscan, "BENCH.V", "--order", str(order), *grid, "--force", "--no-compare", "--json",
                           "-o", "T.csv", *extra]
                done = subprocess.run(command, cwd=folder, check=True, capture_output=True, text=True)
                return done.stdout

            screened, document = side_by_side.best_of(args.repeat, lambda: side_by_side.timed(run))
            with open(os.path.join(folder, "T.csv")) as f:
                # The record line and the header before the rows.
                rows = [row for row in f.read().splitlines() if row and row[0].isdigit()]
            trials = len(rows)
            exact_rows = sum(1 for row in rows if row.endswith(",1"))
            exact = None
            if not args.no_exact:
                exact, exact_document = side_by_side.best_of(args.repeat,
                                                             lambda: side_by_side.timed(lambda: run("--exact-scan")))
                same = json.loads(document) == json.loads(exact_document)
                failed = failed or not same
            periods = np.array([float(row.split(",")[0]) for row in rows])
            sample = periods[np.linspace(0, trials - 1, min(trials, args.astropy_trials)).astype(int)]
            model = LombScargle(t, y, dy, nterms=order)
            astropy, _ = side_by_side.timed(lambda: model.power(24.0 / sample, method="chi2"))
            astropy *= trials / len(sample)
        us = lambda seconds: seconds / trials * 1e6
        print("%s: %s (%d obs, %d trials; target %s)" % (name, title, len(t), trials, target))
        print("  screened      run %8.3f s  %7.3f us a trial   %d exact fits (%.2g of the trials)" %
              (screened, us(screened), exact_rows, exact_rows / trials))
        if exact is not None:
            print("  --exact-scan  run %8.3f s  %7.3f us a trial   screened %.1fx faster; JSON %s" %
                  (exact, us(exact), exact / screened, "equal" if same else "DIFFERENT"))
        print("  astropy chi2      %8.3f s  %7.3f us a trial   (one offset; %d trials timed)   %.1fx the screened" %
              (astropy, us(astropy), len(sample), astropy / screened))
        sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
