#!/usr/bin/python3
"""Side-by-side timing of lcfit and astropy's LombScargle chi2 periodogram on the same
observations and trial periods, on the processor it names (model, CPUs, widest vector extension)
and the vector target lcfit's fast path ran on.

For every case this writes an observation file and a dialogue into a fresh directory, runs the
whole lcfit binary on it (console output discarded) and times it, then times
LombScargle(t, y, dy, nterms=order).power(frequencies, method="chi2") (and "fastchi2") on the
same times, magnitudes, uncertainties and trial periods (frequency = 24 / period in hours).
lcfit's time per trial period excludes loading: a run that only loads the file is timed and
subtracted. It prints the figures and the ratios (astropy time / lcfit time), and the share of
values lcfit's fast path had to recompute on its reference path.

  bench/side_by_side.py [--lcfit build/lcfit] [--repeat 3] [--cases 1,2,3] [--taskset CPUS]
                        [--threads N] [--reference]
"""

import argparse
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from astropy.timeseries import LombScargle

# name, observations per light curve, light curves, order, first period (h), increment (h), trials
CASES = {
    "1": ("1,000 obs, 1 curve, order 4, 20,000 periods", 1000, 1, 4, 7.0, 0.0003, 20000),
    "2": ("20,000 obs, 1 curve, order 10, 600 periods", 20000, 1, 10, 7.0, 0.0003, 600),
    "3": ("200,000 obs, 20 curves, order 10, 1 fit", 10000, 20, 10, 7.3, 0.0003, 1),
}


def make_observations(per_curve, curves, seed=7):
    """Times over 60 days, a 7.3 h sinusoid with noise; one zero point per light curve."""
    rng = random.Random(seed)
    lines, t, y, dy = [], [], [], []
    for c in range(curves):
        lines.append("BENCH    CURVE-%-3d                 PH 0.0" % (c + 1))
        for _ in range(per_curve):
            time_ = 55000.0 + rng.uniform(0.0, 60.0)
            sigma = rng.choice((0.008, 0.010, 0.012))
            mag = 12.0 + 0.05 * c + 0.3 * math.sin(2 * math.pi * time_ * 24.0 / 7.3) + rng.gauss(0.0, sigma)
            line = "V         %11.5f       %6.3f%5.3f" % (time_, mag, sigma)
            lines.append(line)
            # What lcfit reads from the fixed columns.
            t.append(float(line[10:21]))
            y.append(float(line[28:34]))
            dy.append(float(line[34:39]))
    return "\n".join(lines) + "\n", np.array(t), np.array(y), np.array(dy)


def run_lcfit(binary, directory, dialogue, env, taskset):
    command = ([ "taskset", "-c", taskset] if taskset else []) + [binary]
    start = time.perf_counter()
    result = subprocess.run(command, cwd=directory, input=dialogue.encode(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env, check=False)
    return time.perf_counter() - start, result.stderr.decode()


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def best_of(repeat, function):
    times = []
    out = None
    for _ in range(repeat):
        seconds, out = function()
        times.append(seconds)
    return min(times), out


def recomputed_shares(stats):
    match = re.search(r"sine/cosine (\d+) values, (\d+) recomputed; arithmetic (\d+) values, (\d+) recomputed", stats)
    if not match:
        return "n/a"
    sv, sr, av, ar = (int(g) for g in match.groups())
    share = lambda r, v: "%.2g" % (r / v) if v else "0"
    return "sine/cosine %s of %d, arithmetic %s of %d" % (share(sr, sv), sv, share(ar, av), av)


def vector_target(stats):
    """The vector target lcfit's fast path ran on, from its LCFIT_FAST_PATH_STATS line."""
    match = re.search(r"vector target (.*)", stats)
    return match.group(1).strip() if match else "unknown"


def processor():
    """The processor's model, its core count and its widest vector extension."""
    model, flags = "unknown processor", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and model == "unknown processor":
                    model = value.strip()
                elif key.strip() == "flags" and not flags:
                    flags = set(value.split())
    except OSError:
        pass
    widest = "AVX-512" if "avx512f" in flags else "AVX2" if "avx2" in flags else "no AVX2"
    return "%s, %d CPUs, %s" % (model, os.cpu_count() or 0, widest)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lcfit", default="build/lcfit")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cases", default="1,2,3")
    parser.add_argument("--taskset", default="", help="CPU list for lcfit, e.g. 0 for one core")
    parser.add_argument("--reference", action="store_true", help="also time lcfit's reference path")
    parser.add_argument("--threads", default="", help="LCFIT_THREADS for lcfit (default: every CPU it may use)")
    args = parser.parse_args()
    binary = os.path.abspath(args.lcfit)
    print("processor: %s" % processor())

    for key in args.cases.split(","):
        title, per_curve, curves, order, period, increment, trials = CASES[key]
        text, t, y, dy = make_observations(per_curve, curves)
        periods = [period + n * increment for n in range(trials)]
        frequencies = 24.0 / np.array(periods)
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "BENCH.V"), "w") as f:
                f.write(text)
            scan = "BENCH\n%d,%r,%r,%d\n" % (order, period, increment, trials)
            env = dict(os.environ, LCFIT_FAST_PATH_STATS="1")
            if args.threads:
                env["LCFIT_THREADS"] = args.threads
            load, _ = best_of(args.repeat, lambda: run_lcfit(binary, directory, "BENCH\n", env, args.taskset))
            total, stats = best_of(args.repeat, lambda: run_lcfit(binary, directory, scan, env, args.taskset))
            fits = max(total - load, 1e-9)
            reference = None
            if args.reference:
                renv = dict(env, LCFIT_REFERENCE_PATH="1")
                rtotal, _ = best_of(1, lambda: run_lcfit(binary, directory, scan, renv, args.taskset))
                reference = rtotal - load

        model = LombScargle(t, y, dy, nterms=order)
        chi2, _ = best_of(args.repeat, lambda: timed(lambda: model.power(frequencies, method="chi2")))
        fast = None
        if len(frequencies) > 1:
            # fastchi2 needs a regular grid: the same number of frequencies over the same span.
            regular = np.linspace(frequencies.min(), frequencies.max(), len(frequencies))
            fast, _ = best_of(args.repeat, lambda: timed(lambda: model.power(
                regular, method="fastchi2", assume_regular_frequency=True)))

        us = lambda seconds: seconds / trials * 1e6
        print("case %s: %s%s%s" % (key, title, " (taskset -c %s)" % args.taskset if args.taskset else "",
                                   " (LCFIT_THREADS=%s)" % args.threads if args.threads else ""))
        print("  lcfit            %10.1f us per trial period (run %.3f s, of which loading %.3f s)" % (us(fits), total, load))
        if reference is not None:
            print("  lcfit reference  %10.1f us per trial period (fast path %.1fx faster)" % (us(reference), reference / fits))
        print("  astropy chi2     %10.1f us per trial period   ratio astropy/lcfit %.2f" % (us(chi2), chi2 / fits))
        if fast is not None:
            print("  astropy fastchi2 %10.1f us per trial period   ratio astropy/lcfit %.2f (regular grid, same count and span)" % (us(fast), fast / fits))
        print("  lcfit's vector target: %s; recomputed on its reference path: %s" % (vector_target(stats), recomputed_shares(stats)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
