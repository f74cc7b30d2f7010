#!/usr/bin/python3
"""How a long scan scales with the number of workers (LCFIT_THREADS), and where the in-order
writing stage caps it: the same scan on a light curve of 1,000 observations at order 4, and on
one of 12 observations at order 1, whose fits cost next to nothing, so that its rate is the
writer's own ceiling. Console output goes to /dev/null; the scan file to the run's directory.

  bench/scan_scaling.py [--lcfit build/lcfit] [--trials 30000] [--threads 1,2,4,8,15] [--repeat 3]
"""

import argparse
import math
import os
import random
import subprocess
import tempfile
import time

# name, observations, order
CASES = [("1,000 obs, order 4", 1000, 4), ("12 obs, order 1 (writer ceiling)", 12, 1)]


def make_observations(count, seed=7):
    """Times over 60 days, a 7.3 h sinusoid with noise, as bench/side_by_side.py makes them."""
    rng = random.Random(seed)
    lines = ["BENCH    CURVE-1                   PH 0.0"]
    for _ in range(count):
        time_ = 55000.0 + rng.uniform(0.0, 60.0)
        sigma = rng.choice((0.008, 0.010, 0.012))
        mag = 12.0 + 0.3 * math.sin(2 * math.pi * time_ * 24.0 / 7.3) + rng.gauss(0.0, sigma)
        lines.append("V         %11.5f       %6.3f%5.3f" % (time_, mag, sigma))
    return "\n".join(lines) + "\n"


def run(binary, directory, dialogue, threads):
    env = dict(os.environ, LCFIT_THREADS=str(threads))
    start = time.perf_counter()
    subprocess.run([binary], cwd=directory, input=dialogue.encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lcfit", default="build/lcfit")
    parser.add_argument("--trials", type=int, default=30000)
    parser.add_argument("--threads", default="1,2,4,8,15")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    binary = os.path.abspath(args.lcfit)
    for title, count, order in CASES:
        text = make_observations(count)
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "BENCH.V"), "w") as f:
                f.write(text)
            scan = "BENCH\n%d,7.0,0.0003,%d\n" % (order, args.trials)
            print("%s, %d trial periods" % (title, args.trials))
            for threads in [int(t) for t in args.threads.split(",")]:
                load = min(run(binary, directory, "BENCH\n", threads) for _ in range(args.repeat))
                total = min(run(binary, directory, scan, threads) for _ in range(args.repeat))
                fits = max(total - load, 1e-9)
                print("  LCFIT_THREADS=%-3d %8.2f us per trial  %9.0f trials/s" %
                      (threads, fits / args.trials * 1e6, args.trials / fits))


if __name__ == "__main__":
    main()
