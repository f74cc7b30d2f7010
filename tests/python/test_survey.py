"""Surveys on a local Dask cluster of two workers."""

import csv
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

from conftest import binary, run
from survey_objects import read_result, write_objects

distributed = pytest.importorskip("distributed")
import lcfit.survey  # noqa: E402

OPTIONS = ["--order", "1", "--periods", "1.5:8", "--oversample", "3"]
HEADER = ("object,input,observations,light_curves,baseline_days,best_period_h,sigma_h,dsp,pe,second_period_h,"
          "second_relation,settings_line,adopted_period_h,adopted_sigma_h,adopted_order,adopted_reason,error,path,options")
# The options text the summary records for OPTIONS (lcscan's defaults filled in).
OPTIONS_TEXT = ("--periods 1.5:8 --order 1 --oversample 3 --max-trials 10000000 --zero-points curves --minima 10")


@pytest.fixture(scope="module")
def cluster():
    with lcfit.survey.local_cluster(2) as local, distributed.Client(local) as client:
        yield client


def counted(counts):
    """The object counts of a survey's return (without the number of tasks it took)."""
    return {key: value for key, value in counts.items() if key != "tasks"}


def check_periods(by_object, periods, sigmas=5):
    assert sorted(by_object) == sorted(periods)
    for name, rows in by_object.items():
        assert len(rows) == 1, "%s appears %d times" % (name, len(rows))
        fields = next(csv.reader([rows[0]]))
        best, sigma, error = float(fields[5]), float(fields[6]), fields[16]
        assert error == ""
        assert abs(best - periods[name]) < max(sigmas * sigma, 1e-4 * periods[name]), (name, best, periods[name])


def test_folder_survey_is_complete_right_and_equals_lcscan_summary(tmp_path, cluster):
    periods, _ = write_objects(tmp_path, 8)
    result = tmp_path / "result.csv"
    counts = lcfit.survey.run(tmp_path, result, OPTIONS, client=cluster, threads=1)
    assert counted(counts) == {"objects": 8, "skipped": 0, "written": 8, "failed": 0, "lost": 0, "lost_because": ""}
    header, by_object = read_result(result)
    assert header == HEADER
    check_periods(by_object, periods)
    # The same rows as lcscan's summary of the same inputs.
    inputs = sorted(str(tmp_path / (name + ".csv")) for name in periods)
    summary = tmp_path / "lcscan.csv"
    done = run([binary("lcscan"), *inputs, *OPTIONS, "--summary", str(summary)])
    assert done.returncode == 0, done.stderr
    assert sorted(summary.read_text().splitlines()) == sorted(result.read_text().splitlines())


def test_one_csv_split_by_object_column_and_failing_objects_get_their_row(tmp_path, cluster):
    folder = tmp_path / "objects"
    folder.mkdir()
    periods, rows = write_objects(folder, 4, seed=11)
    # All objects in one file, their rows interleaved; one object too small, one with a bad line.
    lines = ["id,jd,mag,err"]
    longest = max(len(r) for r in rows.values())
    for i in range(longest):
        for name in sorted(rows):
            if i < len(rows[name]):
                lines.append("%s,%s" % (name, rows[name][i]))
        if i < 2:
            lines.append("TINY,%.5f,12.000,0.010" % (50000.3 + i * 0.01))
        if i == 5:
            lines.append("BROKEN,50000.40000,x,0.010")
            bad_line = len(lines)
        if i == 6:
            lines.append("BROKEN,50000.41000,12.000,0.010")
    survey_csv = tmp_path / "all.csv"
    survey_csv.write_text("\n".join(lines) + "\n")
    result = tmp_path / "result.csv"
    counts = lcfit.survey.run(survey_csv, result, OPTIONS + ["--columns", "jd,mag,err"], object_column="id",
                              client=cluster, threads=1)
    assert counted(counts) == {"objects": 6, "skipped": 0, "written": 6, "failed": 2, "lost": 0, "lost_because": ""}
    _, by_object = read_result(result)
    tiny, broken = by_object.pop("TINY"), by_object.pop("BROKEN")
    check_periods(by_object, periods)
    assert tiny[0].endswith('"%s (TINY): 2 observations are too few for 1 zero points and order 1 (--order, --zero-points)"'
                            ',%s,"%s --columns jd,mag,err"' % (survey_csv, survey_csv.resolve(), OPTIONS_TEXT))
    assert tiny[0].startswith("TINY,%s,,,,,,,,,,," % survey_csv)
    assert ("%s, line %d, column 3 (mag):" % (survey_csv, bad_line)) in broken[0]
    # lcscan --object-column gives the same rows, and its --resume runs none of them again.
    summary = tmp_path / "lcscan.csv"
    command = [binary("lcscan"), str(survey_csv), "--object-column", "id", "--columns", "jd,mag,err", *OPTIONS,
               "--summary", str(summary)]
    done = run(command)
    assert done.returncode == 1 and "all.csv (TINY): 2 observations are too few" in done.stderr, done.stderr
    assert sorted(summary.read_text().splitlines()) == sorted(result.read_text().splitlines())
    again = run(command + ["--resume"])
    assert again.returncode == 0 and again.stdout == "" and again.stderr == ""
    assert sorted(summary.read_text().splitlines()) == sorted(result.read_text().splitlines())
    # Each object's numbers are those of its own file.
    folder_result = tmp_path / "folder.csv"
    lcfit.survey.run(folder, folder_result, OPTIONS, client=cluster, threads=1)
    _, from_files = read_result(folder_result)
    for name in periods:
        # The numbers and the error; the input, path and options columns name where they came from.
        assert next(csv.reader([by_object[name][0]]))[2:17] == next(csv.reader([from_files[name][0]]))[2:17]


def survey_command(folder, result, *extra):
    env = dict(os.environ, LCFIT_THREADS="1")
    return [sys.executable, "-m", "lcfit.survey", str(folder), "-o", str(result), *OPTIONS,
            "--oversample", "40", *extra], env


def wait_for_rows(path, rows, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and path.read_text().count("\n") >= rows + 1:
            return
        time.sleep(0.02)
    raise AssertionError("no %d rows in %s after %d s" % (rows, path, timeout))


def test_resume_after_the_survey_was_killed_runs_nothing_twice(tmp_path):
    folder = tmp_path / "objects"
    folder.mkdir()
    periods, _ = write_objects(folder, 12, seed=5, observations_per_night=150)
    result = tmp_path / "result.csv"
    command, env = survey_command(folder, result, "--workers", "2")
    first = subprocess.Popen(command, env=env, start_new_session=True, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        wait_for_rows(result, 3)
    finally:
        os.killpg(first.pid, signal.SIGKILL)
        first.communicate()
    kept = result.read_text()
    kept_rows = kept.count("\n") - 1
    assert 3 <= kept_rows < 12, "the survey must be stopped mid-run"
    command, env = survey_command(folder, result, "--workers", "2", "--resume")
    second = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    assert second.returncode == 0, second.stderr
    assert "12 objects: %d written (0 with an error), %d already in" % (12 - kept_rows, kept_rows) in second.stderr
    assert result.read_text().startswith(kept)
    _, by_object = read_result(result)
    check_periods(by_object, periods)
    # Once more: everything is there, nothing runs.
    third = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    assert "12 objects: 0 written (0 with an error), 12 already in" in third.stderr
    assert result.read_text().count("\n") == 13


def test_a_worker_killed_mid_run_loses_no_object(tmp_path):
    folder = tmp_path / "objects"
    folder.mkdir()
    periods, _ = write_objects(folder, 16, seed=9, observations_per_night=150)
    result = tmp_path / "result.csv"
    with lcfit.survey.local_cluster(2) as local, distributed.Client(local) as client:
        pids = client.run(os.getpid)
        victim = sorted(pids.values())[0]
        killed = []

        def kill_one_worker():
            wait_for_rows(result, 2)
            os.kill(victim, signal.SIGKILL)
            killed.append(victim)

        killer = threading.Thread(target=kill_one_worker)
        killer.start()
        # A window of three tasks in flight: the survey refills it as results arrive.
        counts = lcfit.survey.run(folder, result, OPTIONS + ["--oversample", "40"], client=client, threads=1,
                                  window=3)
        killer.join()
        assert killed == [victim]
        assert victim not in client.run(os.getpid).values()
    assert counts["written"] == 16 and counts["failed"] == 0
    _, by_object = read_result(result)
    check_periods(by_object, periods)


def test_survey_on_a_running_scheduler_with_dask_worker(tmp_path):
    """The cluster way: a scheduler and a worker started with Dask's own commands."""
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    env = dict(os.environ, LCFIT_THREADS="2")
    address = "127.0.0.1:%d" % port
    scheduler = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                  "--port", str(port), "--no-dashboard"], env=env, start_new_session=True,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", "tcp://" + address,
                               "--nthreads", "1", "--no-dashboard"], env=env, start_new_session=True,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(1, timeout=60)
        periods, _ = write_objects(tmp_path, 4, seed=13)
        result = tmp_path / "result.csv"
        done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(tmp_path), "-o", str(result), *OPTIONS,
                               "--scheduler", address], capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr
        _, by_object = read_result(result)
        check_periods(by_object, periods)
    finally:
        for process in (worker, scheduler):
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=60)


def test_command_line_refusals(tmp_path):
    write_objects(tmp_path, 1)
    result = tmp_path / "result.csv"
    for extra, status, message in [(["--periods", "5:2"], 2, "--periods: the first value must be below the second, not '5:2'"),
                                   (["--summary", "x.csv"], 2, "--summary (the survey's -o is its summary) is not"),
                                   (["--workers", "0"], 2, "--workers takes a number from 1 up"),
                                   (["--table"], 2, "--table or --no-table (a survey writes no tables) is not"),
                                   (["--timeout", "0"], 2, "--timeout takes a number of seconds above 0"),
                                   # lcscan's options with lcscan's ranges.
                                   (["--order", "1000"], 2, "--order takes a whole number from 1 to 999, not '1000'"),
                                   (["--error-floor", "0.0001"], 2, "--error-floor takes an uncertainty from 0.0005")]:
        done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(tmp_path), "-o", str(result), *extra],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == status and message in done.stderr, done.stderr
        assert not result.exists()
    # Never through a link: --force keeps the link itself as NAME~ and leaves its target, a resume
    # refuses it; a pipe is written into (lcscan's summary does the same).
    outputs = tmp_path / "outputs"
    outputs.mkdir()
    target = outputs / "elsewhere.csv"
    target.write_text("kept\n")
    link = outputs / "link.csv"
    link.symlink_to(target)
    survey = [sys.executable, "-m", "lcfit.survey", str(tmp_path), *OPTIONS, "-o"]
    done = subprocess.run(survey + [str(link), "--force"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert target.read_text() == "kept\n" and (outputs / "link.csv~").is_symlink() and not link.is_symlink()
    assert link.read_text().splitlines()[0] == HEADER and link.read_text().count("\n") == 2
    again = outputs / "again.csv"
    again.symlink_to(target)
    done = subprocess.run(survey + [str(again), "--resume"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 1 and "again.csv is a link: a summary is not written through one" in done.stderr
    assert target.read_text() == "kept\n" and again.is_symlink()
    fifo = outputs / "fifo.csv"
    os.mkfifo(fifo)
    reader = subprocess.Popen(["cat", str(fifo)], stdout=subprocess.PIPE, text=True)
    done = subprocess.run(survey + [str(fifo)], capture_output=True, text=True, timeout=120)
    through = reader.communicate(timeout=60)[0].splitlines()
    assert done.returncode == 0, done.stderr
    assert through[0] == HEADER and len(through) == 2 and fifo.exists()
    result.write_text("something\n")
    done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(tmp_path), "-o", str(result), *OPTIONS],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 1 and "exists: give --resume" in done.stderr
    assert result.read_text() == "something\n"


def start_scheduler(env, workers):
    """A scheduler of Dask's own command with `workers` workers of one thread: its address and
    the processes (each in a session of its own, to be killed with its children)."""
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    address = "127.0.0.1:%d" % port
    processes = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                   "--port", str(port), "--no-dashboard"], env=env, start_new_session=True,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    for _ in range(workers):
        processes.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", "tcp://" + address,
                                           "--nthreads", "1", "--no-dashboard"], env=env, start_new_session=True,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    try:
        with distributed.Client(address, timeout=60) as client:
            if workers:
                client.wait_for_workers(workers, timeout=60)
    except BaseException:
        stop(processes)
        raise
    return address, processes


def stop(processes):
    for process in processes:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=60)


def test_a_lost_scheduler_is_no_row_and_resume_runs_the_objects_it_took(tmp_path):
    """The scheduler killed mid-run: once one error row per object left, exit 0, and a resume
    that ran nothing. Now: no rows for them, a message, exit 1, and the resume searches them."""
    folder = tmp_path / "objects"
    folder.mkdir()
    periods, _ = write_objects(folder, 12, seed=5, observations_per_night=150)
    result = tmp_path / "result.csv"
    env = dict(os.environ, LCFIT_THREADS="1")
    address, processes = start_scheduler(env, 1)
    try:
        command, env = survey_command(folder, result, "--scheduler", address)
        survey = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wait_for_rows(result, 2)
        os.killpg(processes[0].pid, signal.SIGKILL)
        _, err = survey.communicate(timeout=300)
    finally:
        stop(processes)
    assert survey.returncode == 1, err
    header, by_object = read_result(result)
    assert header == HEADER
    written = len(by_object)
    assert 2 <= written < 12, "the scheduler must be lost mid-run"
    assert all(next(csv.reader([rows[0]]))[16] == "" for rows in by_object.values()), "a cluster failure as a row"
    assert "12 objects: %d written (0 with an error)" % written in err
    assert "lcfit.survey: %d objects not searched: " % (12 - written) in err and "--resume runs them" in err
    command, env = survey_command(folder, result, "--workers", "2", "--resume")
    resumed = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    assert resumed.returncode == 0, resumed.stderr
    assert "12 objects: %d written (0 with an error), %d already in" % (12 - written, written) in resumed.stderr
    _, by_object = read_result(result)
    check_periods(by_object, periods)


def test_a_scheduler_without_workers_is_said_and_given_up_after_the_timeout(tmp_path):
    write_objects(tmp_path, 2)
    result = tmp_path / "result.csv"
    address, processes = start_scheduler(dict(os.environ), 0)
    try:
        done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(tmp_path), "-o", str(result), *OPTIONS,
                               "--scheduler", address, "--timeout", "2"], capture_output=True, text=True, timeout=120)
    finally:
        stop(processes)
    assert done.returncode == 1, done.stderr
    assert "has no workers; waiting 2 s for one (--timeout)" in done.stderr
    assert "no worker joined" in done.stderr and "nothing searched (--timeout)" in done.stderr
    assert result.read_text() == HEADER + "\n"


def test_any_failed_object_fails_the_survey(tmp_path):
    write_objects(tmp_path, 2)
    (tmp_path / "BAD.csv").write_text("jd,mag,err\n50000.1,x,0.01\n")
    result = tmp_path / "result.csv"
    done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(tmp_path), "-o", str(result), *OPTIONS,
                           "--workers", "1"], capture_output=True, text=True, timeout=300)
    assert done.returncode == 1, done.stderr
    assert "3 objects: 3 written (1 with an error)" in done.stderr
    _, by_object = read_result(result)
    assert "BAD.csv, line 2, column 2 (mag):" in by_object["BAD"][0]


def test_resume_refuses_a_file_that_is_no_summary_and_one_another_run_holds(tmp_path):
    folder = tmp_path / "objects"
    folder.mkdir()
    write_objects(folder, 2)
    result = tmp_path / "result.csv"
    survey = [sys.executable, "-m", "lcfit.survey", str(folder), "-o", str(result), *OPTIONS, "--workers", "1",
              "--resume"]
    # Once its last line was cut before it was refused.
    for content, message in [("id,mag\n1,2\n3", "result.csv: not a summary (its first line is not the header"),
                             (HEADER + "\nA,A.V,,,,,,,,,,,,,,,,/A.V,--order 3\n",
                              "result.csv line 2: made with other search options (--order 3)"),
                             # A summary of a version before the adopted period's columns.
                             (HEADER.replace(",adopted_period_h,adopted_sigma_h,adopted_order,adopted_reason", "")
                              + "\nA,A.V,,,,,,,,,,,,/A.V,--order 3\n",
                              "result.csv: a summary of an earlier version, without the columns adopted_period_h,"
                              "adopted_sigma_h,adopted_order,adopted_reason: give a new summary")]:
        result.write_text(content)
        done = subprocess.run(survey, capture_output=True, text=True, timeout=300)
        assert done.returncode == 1 and message in done.stderr, done.stderr
        assert result.read_text() == content
    # lcscan on the same summary, stopped while it holds it: the survey is refused, and each
    # object has one row once lcscan goes on (the same options: one summary for both).
    result.unlink()
    inputs = sorted(str(path) for path in folder.iterdir())
    holder = subprocess.Popen([binary("lcscan"), *inputs, *OPTIONS, "--step", "0.00002", "--summary", str(result),
                               "--resume"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not (result.exists() and result.stat().st_size > 0):
            time.sleep(0.01)
        holder.send_signal(signal.SIGSTOP)
        step = [argument for argument in survey if argument != "--resume"] + ["--step", "0.00002", "--resume"]
        done = subprocess.run(step, capture_output=True, text=True, timeout=300)
        assert done.returncode == 1 and "result.csv is in use by another run" in done.stderr, done.stderr
    finally:
        holder.send_signal(signal.SIGCONT)
        holder.wait(timeout=300)
    assert holder.returncode == 0
    _, by_object = read_result(result)
    assert sorted(by_object) == ["OBJ00", "OBJ01"] and all(len(rows) == 1 for rows in by_object.values())


def test_the_projects_own_files_are_not_objects_and_one_name_is_one_file(tmp_path):
    """After lcscan over a folder, its tables and summary sit beside the stars: a survey of the
    folder once searched each table as a star of thousands of observations."""
    periods, _ = write_objects(tmp_path, 2)
    inputs = sorted(str(tmp_path / (name + ".csv")) for name in periods)
    done = run([binary("lcscan"), *inputs, *OPTIONS, "--summary", str(tmp_path / "lcscan.csv"), "--table"])
    assert done.returncode == 0, done.stderr
    result = tmp_path / "result.csv"
    survey = [sys.executable, "-m", "lcfit.survey", str(tmp_path), "-o", str(result), *OPTIONS, "--workers", "1"]
    done = subprocess.run(survey, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    for name in periods:
        assert ("lcfit.survey: %s: lcscan's scan table, not observations; skipped"
                % (tmp_path / (name + ".scan.csv"))) in done.stderr
    assert "lcscan.csv: a summary of many objects, not observations; skipped" in done.stderr
    _, by_object = read_result(result)
    check_periods(by_object, periods)
    # Two files of one object name: refused, naming both, before anything is written.
    (tmp_path / "OBJ00.V").write_text((tmp_path / "OBJ00.csv").read_text())
    again = tmp_path / "again.csv"
    done = subprocess.run(survey[:5] + [str(again)] + survey[6:], capture_output=True, text=True, timeout=300)
    assert done.returncode == 1
    assert "%s and %s are both the object OBJ00" % (tmp_path / "OBJ00.V", tmp_path / "OBJ00.csv") in done.stderr
    assert not again.exists()


def test_every_worker_gone_mid_run_is_given_up_after_the_timeout(tmp_path):
    """The scheduler stays, its only worker is killed: once the survey waited for ever in silence."""
    folder = tmp_path / "objects"
    folder.mkdir()
    write_objects(folder, 12, seed=5, observations_per_night=150)
    result = tmp_path / "result.csv"
    env = dict(os.environ, LCFIT_THREADS="1")
    address, processes = start_scheduler(env, 1)
    try:
        command, env = survey_command(folder, result, "--scheduler", address, "--timeout", "3")
        survey = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wait_for_rows(result, 2)
        os.killpg(processes[1].pid, signal.SIGKILL)
        _, err = survey.communicate(timeout=300)
    finally:
        stop(processes)
    assert survey.returncode == 1, err
    _, by_object = read_result(result)
    written = len(by_object)
    assert written < 12
    assert "lcfit.survey: %d objects not searched: no worker for 3 s (--timeout); --resume runs them" % (12 - written) in err


def test_the_summary_gives_the_adopted_period_as_the_search_reports_it(tmp_path, cluster, realdata):
    """lcscan's summary row of EROS (whose deepest minimum is half the rotation) holds the adopted
    period, its sigma, order and reason as lcscan's JSON of the same run gives them, and the survey
    writes the same numbers."""
    folder = tmp_path / "stars"
    folder.mkdir()
    shutil.copy(realdata / "EROS.V", folder / "EROS.V")
    summary = tmp_path / "S.csv"
    done = run([binary("lcscan"), "stars/EROS.V", "--minima", "3", "--summary", str(summary), "--json",
                "--no-table"], cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    # The numbers as lcscan wrote them (the digits that give back each value).
    report = json.loads(done.stdout, parse_float=str, parse_int=str)
    best, second = report["minima"][0], report["minima"][1]
    adopted = report["adopted"]
    assert adopted["relation"] == "2P" and adopted["order"] == "8"
    fields = [report["object"], "stars/EROS.V", report["observations"], report["light_curves"],
              report["baseline_days"], best["period_h"], best["sigma_h"], best["dsp"], best["pe"], second["period_h"],
              second["alias"], best["settings_line"], adopted["period_h"], adopted["sigma_h"], adopted["order"],
              adopted["reason"], "", str((folder / "EROS.V").resolve()),
              "--periods 1:300 --order 4 --oversample 10 --max-trials 10000000 --zero-points curves --minima 3"]
    row = io.StringIO()
    csv.writer(row, lineterminator="\n").writerow(fields)
    assert summary.read_text() == HEADER + "\n" + row.getvalue()
    result = tmp_path / "survey.csv"
    lcfit.survey.run(folder, result, ["--minima", "3"], client=cluster, threads=1)
    _, by_object = read_result(result)
    surveyed = next(csv.reader([by_object["EROS"][0]]))
    assert surveyed[0] == "EROS" and surveyed[2:17] == fields[2:17]
