#!/usr/bin/python3
"""The Python package's figures: obs.scan against astropy's chi2 periodogram on the same
observations and trial periods, and the objects per second of a survey on a local Dask cluster
of 1, 2, 4 ... workers.

  PYTHONPATH=build/python bench/python_bench.py [--scan-only | --survey-only] [--objects 60]
                                                [--workers 1,2,4,7,8,15]

The scan case: 1,000 observations in one light curve, order 4, 2,000 trial periods (as
bench/side_by_side.py's case 1), on all cores and on one (workers=1), against
LombScargle(t, y, dy, nterms=4).power(frequency, method="chi2"). The survey: synthetic objects of
200 observations over five nights, lcscan's search from 1.5 h to 8 h at order 2 (about 1,100 trial
periods and the refinement of each minimum); each task's fits on CPUs / workers threads.
"""

import argparse
import os
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import lcfit
import lcfit.survey


def scan_case(repeat):
    rng = np.random.default_rng(7)
    t = 50000 + np.sort(rng.uniform(0, 60, 1000))
    mag = 12 + 0.3 * np.sin(2 * np.pi * t * 24 / 7.3) + rng.normal(0, 0.02, t.size)
    obs = lcfit.Observations(t, mag, np.full(t.size, 0.02))
    periods = 7.0 + 0.0003 * np.arange(2000)
    figures = {}
    for label, workers in (("obs.scan, all cores", 0), ("obs.scan, one core", 1)):
        best = min(timed(lambda: obs.scan(periods, order=4, workers=workers)) for _ in range(repeat))
        figures[label] = best
    try:
        from astropy.timeseries import LombScargle
    except ImportError:
        print("astropy is not installed (python3-astropy): no comparison")
    else:
        frequency = 24.0 / periods
        model = LombScargle(obs.t, obs.mag.astype(float), obs.err.astype(float), nterms=4)
        figures["astropy chi2, nterms=4"] = min(timed(lambda: model.power(frequency, method="chi2"))
                                                for _ in range(max(1, repeat // 2)))
    print("scan: 1,000 observations, order 4, 2,000 trial periods (%d CPUs)" % lcfit.worker_count())
    for label, seconds in figures.items():
        print("  %-26s %8.3f s  %8.1f us per trial period" % (label, seconds, seconds / len(periods) * 1e6))
    if "astropy chi2, nterms=4" in figures:
        for label in ("obs.scan, all cores", "obs.scan, one core"):
            print("  astropy / %-19s %6.1f x" % (label, figures["astropy chi2, nterms=4"] / figures[label]))


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def write_objects(folder, count):
    rng = np.random.default_rng(3)
    for k in range(count):
        times = np.concatenate([50000.3 + night + np.sort(rng.uniform(0, 0.3, 40)) for night in range(5)])
        period = 2 + 4 * rng.random()
        mag = 12 + 0.25 * np.sin(2 * np.pi * (times - 50000) * 24 / period) + rng.normal(0, 0.01, times.size)
        with open(folder / ("OBJ%04d.csv" % k), "w") as out:
            out.write("jd,mag,err\n")
            out.writelines("%.5f,%.3f,0.010\n" % pair for pair in zip(times, mag))


def survey_case(objects, worker_counts):
    cpus = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary) / "objects"
        folder.mkdir()
        write_objects(folder, objects)
        print("survey: %d objects of 200 observations, --periods 1.5:8 --order 2, local cluster (%d CPUs)"
              % (objects, cpus))
        for workers in worker_counts:
            result = Path(temporary) / ("result%d.csv" % workers)
            cluster = lcfit.survey.local_cluster(workers)
            from distributed import Client
            with cluster, Client(cluster) as client:
                start = time.perf_counter()
                counts = lcfit.survey.run(folder, result, ["--periods", "1.5:8", "--order", "2"], client=client,
                                          threads=max(1, cpus // workers), progress=False)
                seconds = time.perf_counter() - start
            assert counts["written"] == objects and counts["failed"] == 0, counts
            print("  %2d workers x %2d threads: %6.2f s, %7.1f objects/s" % (workers, max(1, cpus // workers),
                                                                           seconds, objects / seconds))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scan-only", action="store_true")
    parser.add_argument("--survey-only", action="store_true")
    parser.add_argument("--objects", type=int, default=60)
    parser.add_argument("--workers", default="1,2,4,7,8,15")
    parser.add_argument("--repeat", type=int, default=3)
    arguments = parser.parse_args()
    if not arguments.survey_only:
        scan_case(arguments.repeat)
    if not arguments.scan_only:
        survey_case(arguments.objects, [int(w) for w in arguments.workers.split(",")])
    return 0


if __name__ == "__main__":
    sys.exit(main())
