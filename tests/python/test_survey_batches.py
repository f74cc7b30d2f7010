"""Surveys of many objects: batched tasks, inputs read on the workers, stragglers and limits, and
servers that listen on this machine only."""

import os
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

from survey_objects import read_result, write_objects

ERROR = 16  # the error column of a summary row (the summary's own columns follow it)


def error_of(row):
    import csv
    return next(csv.reader([row]))[ERROR]

distributed = pytest.importorskip("distributed")
import lcfit.survey  # noqa: E402

TINY = ["--order", "1", "--periods", "2:2.5", "--no-refine", "--columns", "jd,mag,err"]


def write_survey(path, objects, rows, seed=1):
    """One CSV of ``objects`` objects of ``rows`` observations each, sorted by object, over a
    third of a night (a grid of a few trial periods)."""
    rng = np.random.default_rng(seed)
    with open(path, "w") as out:
        out.write("id,jd,mag,err\n")
        for k in range(objects):
            t = 50000.3 + np.sort(rng.uniform(0, 0.3, rows))
            m = 12 + 0.2 * np.sin(2 * np.pi * t * 24 / 2.5) + rng.normal(0, 0.01, rows)
            out.write("".join("S%06d,%.5f,%.3f,0.010\n" % (k, a, b) for a, b in zip(t, m)))


def test_tiny_objects_run_once_each_in_few_tasks(tmp_path):
    survey = tmp_path / "tiny.csv"
    write_survey(survey, 20000, 6)
    result = tmp_path / "result.csv"
    counts = lcfit.survey.run(survey, result, TINY, object_column="id", workers=4)
    assert counts["written"] == 20000 and counts["failed"] == 0 and counts["lost"] == 0
    # The rate itself is the benchmark's (bench/survey_bench.py); here, that the tasks are at
    # least five times fewer than the objects, which is what lifts the scheduler's limit.
    assert counts["tasks"] * 5 <= 20000, counts
    _, by_object = read_result(result)
    assert sorted(by_object) == ["S%06d" % k for k in range(20000)]
    assert all(len(rows) == 1 for rows in by_object.values())


def test_a_worker_killed_mid_batch_loses_nothing(tmp_path):
    folder = tmp_path / "objects"
    folder.mkdir()
    periods, _ = write_objects(folder, 16, seed=9, observations_per_night=150)
    result = tmp_path / "result.csv"
    options = ["--order", "1", "--periods", "1.5:8", "--oversample", "40"]
    with lcfit.survey.local_cluster(2) as local, distributed.Client(local) as client:
        victim = sorted(client.run(os.getpid).values())[0]
        killed = []

        def kill_one_worker():
            # The first batch of four is written: the others are running on both workers.
            deadline = 120
            import time
            start = time.monotonic()
            while time.monotonic() - start < deadline:
                if result.exists() and result.read_text().count("\n") >= 5:
                    break
                time.sleep(0.01)
            os.kill(victim, signal.SIGKILL)
            killed.append(victim)

        killer = threading.Thread(target=kill_one_worker)
        killer.start()
        counts = lcfit.survey.run(folder, result, options, client=client, threads=1, batch_size=4, window=2)
        killer.join()
        assert killed == [victim]
    assert counts["written"] == 16 and counts["failed"] == 0 and counts["lost"] == 0
    assert counts["tasks"] == 4
    _, by_object = read_result(result)
    assert sorted(by_object) == sorted(periods)
    assert all(len(rows) == 1 and error_of(rows[0]) == "" for rows in by_object.values())


def test_a_one_file_survey_is_read_on_the_workers(tmp_path):
    """10^5 objects in a file larger than the client may hold: the client keeps only the index."""
    survey = tmp_path / "big.csv"
    write_survey(survey, 100000, 40, seed=3)
    assert survey.stat().st_size > 120e6
    result = tmp_path / "result.csv"
    # The peak of this process's own memory (VmHWM: getrusage's maxrss would keep the peak of the
    # test's process, which it was forked from).
    script = ("import sys, lcfit.survey\n"
              "counts = lcfit.survey.run(sys.argv[1], sys.argv[2], sys.argv[3:], object_column='id', workers=4)\n"
              "peak = [line for line in open('/proc/self/status') if line.startswith('VmHWM:')][0]\n"
              "print(counts['written'], counts['failed'], counts['lost'], int(peak.split()[1]) // 1024)\n")
    options = ["--order", "1", "--periods", "2:2.1", "--no-refine", "--columns", "jd,mag,err"]
    done = subprocess.run([sys.executable, "-c", script, str(survey), str(result), *options],
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stderr[-2000:]
    written, failed, lost, megabytes = (int(field) for field in done.stdout.split())
    assert (written, failed, lost) == (100000, 0, 0)
    assert megabytes < 200, "the client's largest resident size: %d MB for a %.0f MB survey" % (
        megabytes, survey.stat().st_size / 1e6)
    assert result.read_text().count("\n") == 100001


def test_an_object_past_the_timeout_gets_its_row_and_the_survey_ends(tmp_path):
    folder = tmp_path / "objects"
    folder.mkdir()
    periods, _ = write_objects(folder, 3, seed=4)
    # One object far larger than the rest: 20,000 observations over five nights at a fine grid,
    # every trial an exact fit (some seconds on any machine).
    rng = np.random.default_rng(8)
    t = np.sort(50000.3 + rng.uniform(0, 5, 20000))
    m = 12 + 0.2 * np.sin(2 * np.pi * t * 24 / 3.3) + rng.normal(0, 0.01, t.size)
    (folder / "HUGE.csv").write_text("jd,mag,err\n" + "".join("%.5f,%.3f,0.010\n" % (a, b) for a, b in zip(t, m)))
    result = tmp_path / "result.csv"
    done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(folder), "-o", str(result), "--workers", "2",
                           "--order", "4", "--periods", "1.5:8", "--oversample", "100", "--exact-scan",
                           "--object-timeout", "1"],
                          capture_output=True, text=True, timeout=600)
    # A failed object makes the survey's status 1, as in lcscan.
    assert done.returncode == 1, done.stderr
    assert "4 objects: 4 written (1 with an error)" in done.stderr
    _, by_object = read_result(result)
    assert error_of(by_object["HUGE"][0]).endswith("HUGE.csv: stopped at the object timeout of 1 s (--object-timeout)")
    for name in periods:
        assert error_of(by_object[name][0]) == "", by_object[name]


def listening_addresses(pids):
    """The local addresses of the TCP sockets that these processes listen on."""
    table = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True, check=True).stdout
    addresses = []
    for line in table.splitlines():
        if any("pid=%d," % pid in line for pid in pids):
            addresses.append(line.split()[3])
    return addresses


@pytest.mark.skipif(subprocess.run(["sh", "-c", "command -v ss"], capture_output=True).returncode != 0,
                    reason="ss (iproute2) is not installed")
def test_the_local_cluster_listens_on_the_loopback_only():
    with lcfit.survey.local_cluster(2) as local, distributed.Client(local) as client:
        pids = [os.getpid(), *client.run(os.getpid).values()]
        addresses = listening_addresses(pids)
    # The scheduler, its dashboard, both workers and their dashboards, and the nannies.
    assert len(addresses) >= 5, addresses
    assert all(address.startswith("127.0.0.1:") for address in addresses), addresses
