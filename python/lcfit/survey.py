"""Period searches of many objects on a Dask cluster, one task per object.

    python3 -m lcfit.survey FOLDER -o RESULT.csv [--workers N] [lcscan's search options]
    python3 -m lcfit.survey STARS.csv --object-column id -o RESULT.csv --scheduler HOST:8786

Each task runs lcscan's search of one object in the C++ engine; the client writes each result as
one whole row of lcscan's summary (the same file type as lcscan's, held locked by the client) as
soon as it arrives. A worker that dies takes its tasks with it, and Dask runs them again on
another worker; the client writes every object's row once. An object the cluster could not run
(cancelled, killed on every worker, the scheduler lost) gets no row: the survey says what
happened and exits 1, and ``--resume`` runs those objects; it skips the objects whose rows are
already in RESULT.csv and refuses a RESULT.csv made with other search options.
"""

import argparse
import errno
import os
import sys
import time

from . import _engine

__all__ = ["run", "objects_of", "local_cluster", "main"]

OBSERVATION_SUFFIXES = (".v", ".csv", ".tsv", ".txt", ".dat", ".alcdef")

def objects_of(source, object_column=None, skipped=None):
    """The survey's objects: (object, input, text, lines) for each, in a stable order.

    ``source`` is a folder (each observation file in it, sorted by name, is one object) or a
    file: with ``object_column``, a delimited file holding many objects told apart by that column;
    without, a single object. The project's own files in a folder (scan tables, summaries,
    results, pictures: told by their first bytes) are not objects; each is added to ``skipped``
    (a list, when given) as (path, what it is). Two files of one object name are refused
    (ValueError naming both)."""
    source = os.fspath(source)
    if os.path.isfile(source):
        kind = _engine.project_file_kind(source)
        if kind is not None:
            raise ValueError("%s: %s, not observations" % (source, kind))
    if object_column is not None:
        if os.path.isdir(source):
            raise ValueError("%s: --object-column takes one delimited file, not a folder" % source)
        return [(name, source, text, list(lines)) for name, text, lines in _engine.split_objects(source, object_column)]
    if os.path.isdir(source):
        names = sorted(name for name in os.listdir(source)
                       if name.lower().endswith(OBSERVATION_SUFFIXES) and not name.startswith(".")
                       and os.path.isfile(os.path.join(source, name)))
        objects, inputs = [], {}
        for name in names:
            path = os.path.join(source, name)
            kind = _engine.project_file_kind(path)
            if kind is not None:
                if skipped is not None:
                    skipped.append((path, kind))
                continue
            object_name = _engine.stem(name)
            if object_name in inputs:
                raise ValueError("%s and %s are both the object %s; give each object one file"
                                 % (inputs[object_name], path, object_name))
            inputs[object_name] = path
            objects.append((object_name, path, None, []))
        if not objects:
            raise ValueError("%s: no observation files (%s) in the folder" % (source, ", ".join(OBSERVATION_SUFFIXES)))
        return objects
    if not os.path.exists(source):
        raise OSError(errno.ENOENT, "cannot open %s" % source)
    return [(_engine.stem(source), source, None, [])]


def search_object(object_name, input_name, text, lines, arguments, threads):
    """One task: lcscan's search of one object, as the row of the result file."""
    return _engine.survey_object(object_name, input_name, text, lines, list(arguments), int(threads))


class ClusterError(RuntimeError):
    """The cluster could not run the survey (no workers, say); the rows written stay."""


class Progress:
    """A bar with the rate and the time left on standard error, only when it is a terminal."""

    def __init__(self, total, shown, stream=sys.stderr):
        self.total, self.shown, self.stream = total, shown, stream
        self.start = time.monotonic()
        self.last = 0.0

    def update(self, done, final=False):
        if not self.shown:
            return
        now = time.monotonic()
        if not final and now - self.last < 0.2:
            return
        self.last = now
        elapsed = max(now - self.start, 1e-9)
        rate = done / elapsed
        left = (self.total - done) / rate if rate > 0 else float("inf")
        width = 30
        filled = int(width * done / self.total) if self.total else width
        text = "\r[%s%s] %d/%d objects, %.1f/s, %s left " % (
            "#" * filled, "." * (width - filled), done, self.total, rate,
            "%.0f s" % left if left != float("inf") else "?")
        self.stream.write(text + ("\n" if final else ""))
        self.stream.flush()


def _local_threads(workers):
    configured = os.environ.get("LCFIT_THREADS", "")
    if configured.isdigit() and int(configured) >= 1:
        return int(configured)
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    return max(1, cpus // workers)


def default_local_workers():
    """Worker processes of a local cluster when none are asked for: one per 2 CPUs (each task's
    fits on 2 threads). An object's scan is too short to keep many threads busy, and a worker's
    own work (reading the object, writing its row) runs between scans: on 15 CPUs, 7 workers did
    twice the objects per second of one worker of 15 threads for objects of 200 observations, a
    quarter more for objects of 2,000, and about as many for objects of 20,000."""
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    return max(1, cpus // 2)


def local_cluster(workers):
    """A cluster of `workers` processes on this machine, one task at a time each, without a
    dashboard (its HTTP server on a free port, not on 8787)."""
    from distributed import LocalCluster
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                        scheduler_kwargs={"dashboard_address": ":0"})


DEFAULT_TIMEOUT = 180.0


def _opening(resume, force):
    return "resume" if resume else "replace" if force else "create"


def run(source, output, options=(), object_column=None, workers=None, scheduler=None, resume=False, force=False,
        progress=None, client=None, threads=None, window=None, timeout=DEFAULT_TIMEOUT, skipped=None):
    """Searches every object of ``source`` (see objects_of) and writes one row per object to
    ``output``, lcscan's summary (the same file type: locked while the survey runs, its options
    recorded; ``resume`` goes on with it, ``force`` keeps an earlier file as OUTPUT~).
    ``options``: lcscan's search and reading options as on its command line (e.g.
    ["--periods", "2:20", "--order", "3"]). The cluster: ``client`` (a distributed.Client), else
    ``scheduler`` ("HOST:PORT" of a running scheduler), else a local cluster of ``workers``
    processes (default: one per 2 CPUs, at least 1). ``threads``: fit workers per task (default: the
    CPUs shared among the local workers; on a cluster, each worker's LCFIT_THREADS or CPUs).
    ``window``: tasks in flight at a time (default: 8 per worker thread, at least 256).
    ``timeout``: seconds to wait for a worker (at the start, and whenever the cluster has none)
    before giving up on the objects left. ``skipped``: a list given the project's own files of a
    folder, (path, what it is).

    An object that cannot be searched has its row with the error ("failed"). An object the
    cluster lost (a task cancelled, a worker killed too often, the scheduler gone, no workers
    left) has no row, so that ``resume`` runs it: "lost" counts them and "lost_because" says
    what happened.

    Returns {"objects", "skipped", "written", "failed", "lost", "lost_because"}."""
    options = [str(option) for option in options]
    message = _engine.check_survey_options(options)
    if message is not None:
        raise ValueError(message)
    objects = objects_of(source, object_column, skipped)
    summary = _engine.Summary(os.fspath(output), options, _opening(resume, force))
    try:
        pending = [item for item in objects if not summary.done(item[0], item[1])]
        counts = {"objects": len(objects), "skipped": len(objects) - len(pending), "written": 0, "failed": 0,
                  "lost": 0, "lost_because": ""}
        if not pending:
            return counts
        from distributed import Client, as_completed

        owned = []
        try:
            if client is None:
                if scheduler is not None:
                    client = Client(scheduler, timeout=timeout)
                    owned.append(client)
                    task_threads = 0 if threads is None else threads
                else:
                    if workers is None:
                        workers = default_local_workers()
                    cluster = local_cluster(int(workers))
                    owned.append(cluster)
                    client = Client(cluster)
                    owned.insert(0, client)
                    task_threads = _local_threads(int(workers)) if threads is None else threads
            else:
                task_threads = 0 if threads is None else threads
            _wait_for_workers(client, timeout)
            _survey(client, pending, options, task_threads, window, timeout, summary, counts, progress)
        finally:
            for thing in owned:
                try:
                    thing.close()
                except Exception:  # a scheduler already gone has nothing left to close
                    pass
        return counts
    finally:
        summary.close()


def _scheduler_name(client):
    try:
        return client.scheduler.address
    except Exception:
        return "the scheduler"


def _wait_for_workers(client, timeout):
    if client.nthreads():
        return
    print("lcfit.survey: %s has no workers; waiting %g s for one (--timeout)" % (_scheduler_name(client), timeout),
          file=sys.stderr, flush=True)
    try:
        client.wait_for_workers(1, timeout=timeout)
    except Exception:
        raise ClusterError("no worker joined %s in %g s; nothing searched (--timeout)" % (_scheduler_name(client), timeout))


def _lost_reason(error):
    name = type(error).__name__
    text = str(error)
    if name == "KilledWorker":
        return "a worker died on every try of the task (%s)" % text
    if "cancel" in name.lower():
        return "the task was cancelled (the scheduler lost, or the survey stopped)"
    if name in ("CommClosedError", "StreamClosedError") or isinstance(error, OSError):
        return "the connection to the scheduler was lost (%s)" % name
    return "the cluster failed: %s: %s" % (name, text)


def _survey(client, pending, options, task_threads, window, timeout, summary, counts, progress):
    """The tasks in flight, their rows as they arrive; the counts updated in place."""
    import threading
    from distributed import as_completed

    # A window of tasks in flight, refilled as results arrive: the scheduler and this client
    # hold a few thousand objects at a time, however large the survey.
    threads = sum(client.nthreads().values())
    window = int(window) if window is not None else max(256, 8 * threads)
    if window < 1:
        raise ValueError("window must be 1 or more")
    queue = iter(pending)
    futures = {}
    guard = threading.Lock()
    state = {"last": time.monotonic(), "stalled": "", "finished": False}

    def submit_next():
        item = next(queue, None)
        if item is None:
            return None
        object_name, input_name, text, lines = item
        future = client.submit(search_object, object_name, input_name, text, lines, options, task_threads,
                               pure=False)
        with guard:
            futures[future] = (object_name, input_name)
        return future

    # A cluster whose workers are all gone runs nothing and says nothing: after `timeout` with
    # no worker and no result, the tasks left are cancelled (and counted lost).
    def watch():
        while not state["finished"]:
            time.sleep(min(1.0, timeout / 4))
            if state["finished"] or time.monotonic() - state["last"] < timeout:
                continue
            try:
                idle = not client.nthreads()
            except Exception:
                idle = True
            if idle:
                state["stalled"] = "no worker for %g s (--timeout)" % timeout
                with guard:
                    left = list(futures)
                try:
                    client.cancel(left)
                except Exception:
                    pass
                return

    arriving = as_completed()
    for _ in range(window):
        future = submit_next()
        if future is None:
            break
        arriving.add(future)
    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    bar = Progress(len(pending), sys.stderr.isatty() if progress is None else progress)
    done = 0
    reasons = []
    try:
        for future in arriving:
            state["last"] = time.monotonic()
            with guard:
                object_name, input_name = futures[future]
            try:
                # Still among the futures the watch cancels: a result whose worker died before it
                # was fetched is computed again, and waits for a worker like any task.
                row = future.result()
            except Exception as error:
                # The cluster's failure, not the object's: no row, so that a resume runs it.
                counts["lost"] += 1
                reason = state["stalled"] or _lost_reason(error)
                if reason not in reasons:
                    reasons.append(reason)
                if state["stalled"] or "cancel" in type(error).__name__.lower():
                    # Nothing more will run: the objects not yet submitted are lost too.
                    for _ in queue:
                        counts["lost"] += 1
                else:
                    following = submit_next()
                    if following is not None:
                        arriving.add(following)
                continue
            finally:
                with guard:
                    del futures[future]
                future.release()
            summary.append(row, object_name, input_name)
            counts["written"] += 1
            if not row.rstrip("\n").endswith(","):
                counts["failed"] += 1
            done += 1
            bar.update(done)
            following = submit_next()
            if following is not None:
                arriving.add(following)
        bar.update(done, final=True)
    finally:
        state["finished"] = True
        counts["lost_because"] = "; ".join(reasons)

def _parser():
    parser = argparse.ArgumentParser(
        prog="python3 -m lcfit.survey",
        description="lcscan's period search of every object of a folder (or of a CSV with an object column) on "
                    "a Dask cluster, one row of lcscan's summary columns per object.",
        epilog="Every other option is lcscan's (--order, --periods, --frequencies, --oversample, --step, "
               "--max-trials, --minima, --no-refine, --zero-points, --bootstrap, --seed, --columns, --band, "
               "--group-by, --blocks, --time-offset, --night-gap, --skip-bad); see lcscan --help.")
    parser.add_argument("source", help="a folder of observation files, or one file")
    parser.add_argument("-o", "--output", required=True, help="the result CSV")
    parser.add_argument("--object-column", help="the column that names each row's object (one CSV of many objects)")
    parser.add_argument("--workers", type=int,
                        help="worker processes of the local cluster (default: one per 2 CPUs)")
    parser.add_argument("--scheduler", help="HOST:PORT of a running Dask scheduler instead of a local cluster")
    parser.add_argument("--threads", type=int, help="fit workers per task")
    parser.add_argument("--resume", action="store_true", help="skip the objects already in the result")
    parser.add_argument("--force", action="store_true", help="replace an existing result (kept as RESULT.csv~)")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                        help="seconds to wait for a worker of the cluster before giving up (default %g)"
                             % DEFAULT_TIMEOUT)
    return parser


def main(argv=None):
    parser = _parser()
    arguments, rest = parser.parse_known_args(argv)
    if arguments.workers is not None and arguments.workers < 1:
        parser.error("--workers takes a number from 1 up")
    if arguments.threads is not None and arguments.threads < 1:
        parser.error("--threads takes a number from 1 up")
    if arguments.workers is not None and arguments.scheduler is not None:
        parser.error("--workers is for the local cluster; --scheduler names a running one")
    message = _engine.check_survey_options(rest)
    if message is not None:
        parser.error(message)
    if not arguments.timeout > 0:
        parser.error("--timeout takes a number of seconds above 0")
    skipped = []
    try:
        counts = run(arguments.source, arguments.output, rest, object_column=arguments.object_column,
                     workers=arguments.workers, scheduler=arguments.scheduler, resume=arguments.resume,
                     force=arguments.force, threads=arguments.threads, timeout=arguments.timeout, skipped=skipped)
    except (OSError, ValueError, ClusterError) as error:
        for path, kind in skipped:
            print("lcfit.survey: %s: %s, not observations; skipped" % (path, kind), file=sys.stderr)
        print("lcfit.survey: %s" % (error.strerror if isinstance(error, OSError) and error.strerror else error),
              file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("lcfit.survey: stopped; the rows written so far stay (--resume goes on)", file=sys.stderr)
        return 130
    for path, kind in skipped:
        print("lcfit.survey: %s: %s, not observations; skipped" % (path, kind), file=sys.stderr)
    print("%d objects: %d written (%d with an error), %d already in %s"
          % (counts["objects"], counts["written"], counts["failed"], counts["skipped"], arguments.output),
          file=sys.stderr)
    if counts["lost"]:
        print("lcfit.survey: %d objects not searched: %s; --resume runs them"
              % (counts["lost"], counts["lost_because"]), file=sys.stderr)
    # As lcscan: any object not searched, for its own reason or the cluster's, is a failure.
    return 1 if counts["failed"] or counts["lost"] else 0


if __name__ == "__main__":
    sys.exit(main())
