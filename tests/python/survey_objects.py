"""Synthetic survey objects: sinusoids of known period, sampled over five nights."""

import numpy as np


def write_objects(folder, count, seed=7, observations_per_night=40):
    """Writes OBJ<k>.csv files; returns {object: period in hours} and every object's rows."""
    rng = np.random.default_rng(seed)
    periods, rows = {}, {}
    for k in range(count):
        name = "OBJ%02d" % k
        period = 2.0 + 4.0 * rng.random()
        times = np.concatenate([50000.30 + night + np.sort(rng.uniform(0, 0.3, observations_per_night))
                                for night in range(5)])
        magnitudes = 12 + 0.25 * np.sin(2 * np.pi * (times - 50000) * 24 / period + rng.uniform(0, 6)) \
            + rng.normal(0, 0.01, times.size)
        rows[name] = ["%.5f,%.3f,0.010" % (t, m) for t, m in zip(times, magnitudes)]
        (folder / (name + ".csv")).write_text("jd,mag,err\n" + "\n".join(rows[name]) + "\n")
        periods[name] = period
    return periods, rows


def read_result(path):
    """The result file's header and its rows by object (each object's rows, to count them)."""
    lines = path.read_text().splitlines()
    by_object = {}
    for line in lines[1:]:
        by_object.setdefault(line.split(",")[0], []).append(line)
    return lines[0], by_object
