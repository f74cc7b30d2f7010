#!/usr/bin/python3
"""Objects per second of a survey of many small objects, side by side in one run: the survey on a
local Dask cluster with batched tasks (the default), the same with one task per object, and a
multiprocessing pool over the same objects (the baseline without a scheduler).

  PYTHONPATH=build/python bench/survey_bench.py [--objects 10000] [--workers N] [--rows 100]

The objects: one CSV of OBJECTS objects of ROWS observations over a third of a night (sorted by
object), lcscan's search from 2 h to 2.5 h at order 1 without refinement: a few trial periods, so
that what is measured is the cost of handing objects around, not of fitting them. Each worker's
fits on one thread. Prints objects/s, tasks/s and the survey of 10^6 such objects it implies.
"""

import argparse
import multiprocessing
import os
import sys
import tempfile
import time

import numpy as np

import lcfit.survey
from lcfit import _engine

OPTIONS = ["--order", "1", "--periods", "2:2.5", "--no-refine", "--columns", "jd,mag,err"]


def write_survey(path, objects, rows):
    rng = np.random.default_rng(1)
    with open(path, "w") as out:
        out.write("id,jd,mag,err\n")
        for k in range(objects):
            t = 50000.3 + np.sort(rng.uniform(0, 0.3, rows))
            m = 12 + 0.2 * np.sin(2 * np.pi * t * 24 / 2.5) + rng.normal(0, 0.01, rows)
            out.write("".join("S%06d,%.5f,%.3f,0.010\n" % (k, a, b) for a, b in zip(t, m)))


_pool_index = None


def _pool_start(path):
    global _pool_index
    _pool_index = _engine.index_objects(path, "id")


def _pool_object(i):
    index = _pool_index
    return _engine.survey_indexed_object(index.name(i), SURVEY, index.header, index.header_line, index.runs(i),
                                         OPTIONS, 1, 0.0)


def multiprocessing_rate(path, workers):
    global SURVEY
    SURVEY = path
    count = len(_engine.index_objects(path, "id"))
    with multiprocessing.get_context("fork").Pool(workers, initializer=_pool_start, initargs=(path,)) as pool:
        pool.map(_pool_object, range(workers))
        start = time.perf_counter()
        rows = pool.map(_pool_object, range(count), chunksize=max(1, count // (workers * 8)))
        seconds = time.perf_counter() - start
    assert len(rows) == count
    return count / seconds


def survey_rate(path, result, workers, batch_size):
    """The survey's rate once its cluster runs (the cluster's start, some seconds, is not counted;
    neither is the pool's)."""
    from distributed import Client
    with lcfit.survey.local_cluster(workers) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers)
        start = time.perf_counter()
        counts = lcfit.survey.run(path, result, OPTIONS, object_column="id", client=client, threads=1, force=True,
                                  batch_size=batch_size, progress=False)
        seconds = time.perf_counter() - start
    assert counts["written"] == counts["objects"] and counts["lost"] == 0, counts
    return counts["objects"] / seconds, counts["tasks"] / seconds, counts["tasks"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--objects", type=int, default=10000)
    parser.add_argument("--rows", type=int, default=100)
    parser.add_argument("--workers", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "survey.csv")
        write_survey(path, arguments.objects, arguments.rows)
        result = os.path.join(folder, "result.csv")
        print("%d objects of %d observations, %d workers of one fit thread (%d CPUs)"
              % (arguments.objects, arguments.rows, arguments.workers, os.cpu_count() or 0))
        batched, batched_tasks, tasks = survey_rate(path, result, arguments.workers, None)
        single, single_tasks, _ = survey_rate(path, result, arguments.workers, 1)
        pool = multiprocessing_rate(path, arguments.workers)
        print("%-44s %10s %10s" % ("", "objects/s", "tasks/s"))
        print("%-44s %10.0f %10.1f   (%d tasks)" % ("Dask, batched tasks (the survey's default)", batched,
                                                    batched_tasks, tasks))
        print("%-44s %10.0f %10.1f" % ("Dask, one task per object", single, single_tasks))
        print("%-44s %10.0f" % ("multiprocessing pool, same objects", pool))
        print("batched / one task per object: %.1fx; batched / multiprocessing: %.2f" % (batched / single,
                                                                                     batched / pool))
        print("10^6 such objects: %.0f min batched, %.0f min one task per object"
              % (1e6 / batched / 60, 1e6 / single / 60))
    return 0


if __name__ == "__main__":
    sys.exit(main())
