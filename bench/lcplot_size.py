#!/usr/bin/python3
"""How long lcplot takes to draw a scan table of a million trial periods (or --trials N): a
table as lcscan writes it (period_h,frequency_per_day,dsp,pe, shortest round-trip numbers), even
in period from 1 to 300 h, a smooth DSP with noise and a few narrow dips; drawn as PNG and SVG,
each --repeat times, with the minima found from the scan's points. Prints the best and the median
wall time per picture and the size of the picture.

  bench/lcplot_size.py [--lcplot build/lcplot] [--trials 1000000] [--repeat 3]
"""

import argparse
import math
import os
import random
import statistics
import subprocess
import tempfile
import time


def write_table(path, trials, seed=11):
    rng = random.Random(seed)
    dips = [(5.258, 0.002, 3.0), (42.1, 0.0005, 4.0), (123.4, 0.0003, 2.5)]
    with open(path, "w") as table:
        table.write("period_h,frequency_per_day,dsp,pe\n")
        for i in range(trials):
            period = 1.0 + 299.0 * i / (trials - 1)
            dsp = 10.0 + 2.0 * math.sin(period / 7.0) + rng.uniform(0.0, 0.3)
            for centre, width, depth in dips:
                offset = (period - centre) / width
                if abs(offset) < 6:
                    dsp -= depth * math.exp(-offset * offset)
            table.write("%r,%r,%r,%r\n" % (period, 24.0 / period, round(dsp, 6), round(dsp / 400.0, 7)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lcplot", default="build/lcplot")
    parser.add_argument("--trials", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    lcplot = os.path.abspath(args.lcplot)
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "BENCH.scan.csv")
        write_table(table, args.trials)
        print("%d trial periods, table of %.1f MB" % (args.trials, os.path.getsize(table) / 1e6))
        for picture in ("p.png", "p.svg"):
            times = []
            for _ in range(args.repeat):
                start = time.perf_counter()
                subprocess.run([lcplot, table, "-o", picture], cwd=folder, check=True,
                               stdout=subprocess.DEVNULL)
                times.append(time.perf_counter() - start)
            size = os.path.getsize(os.path.join(folder, picture))
            print("%-6s best %.3f s, median %.3f s, %.0f kB" %
                  (picture[2:], min(times), statistics.median(times), size / 1e3))


if __name__ == "__main__":
    main()
