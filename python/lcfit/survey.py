"""Period searches of many objects on a Dask cluster, many objects a task.

    python3 -m lcfit.survey FOLDER -o RESULT.csv [--workers N] [lcscan's search options]
    python3 -m lcfit.survey STARS.csv --object-column id -o RESULT.csv --scheduler HOST:8786

Each task runs lcscan's search of a batch of objects in the C++ engine, sized from the measured
cost of the objects so far so that a task lasts seconds (one task per object would leave the
scheduler, not the fits, setting the pace); the client writes each object's result as one whole
row of lcscan's summary (the same file type as lcscan's, held locked by the client) as its batch
arrives. The inputs are read on the workers: the client lists a folder's names, or indexes a
one-file survey (where each object's rows lie), and never holds the observations. A worker that
dies takes its batch with it, and Dask runs the batch again on another worker; the client writes
every object's row once. An object the cluster could not run (cancelled, killed on every worker,
the scheduler lost) gets no row: the survey says what happened and exits 1, and ``--resume``
runs those objects; it skips the objects whose rows are already in RESULT.csv and refuses a
RESULT.csv made with other search options.
"""

import argparse
import array
import errno
import os
import sys
import time

from . import _engine

__all__ = ["run", "objects_of", "local_cluster", "main"]

OBSERVATION_SUFFIXES = (".v", ".csv", ".tsv", ".txt", ".dat", ".alcdef")

def _checked_source(source, object_column):
    """``source`` as a path, refused when it is one of the project's own files, or a folder
    given an object column."""
    source = os.fspath(source)
    if os.path.isfile(source):
        kind = _engine.project_file_kind(source)
        if kind is not None:
            raise ValueError("%s: %s, not observations" % (source, kind))
    if object_column is not None and os.path.isdir(source):
        raise ValueError("%s: --object-column takes one delimited file, not a folder" % source)
    return source


def objects_of(source, object_column=None, skipped=None):
    """The survey's objects, in a stable order.

    Parameters
    ----------
    source : str or path-like
        A folder (each observation file in it, sorted by name, is one object) or a file: with
        ``object_column``, a delimited file holding many objects told apart by that column;
        without, a single object.
    object_column : str, optional
        The column that names each row's object (one delimited file of many objects).
    skipped : list, optional
        Given (path, what it is) for each of the project's own files in a folder (scan tables,
        summaries, results, pictures: told by their first bytes), which are not objects.

    Returns
    -------
    list of tuple
        (object, input, text, lines) for each object: its name, the file it is read from, and
        for one of many objects in one file its rows' text and line numbers (None and [] for a
        file of its own).

    Raises
    ------
    ValueError
        Two files of one object name (naming both), a folder without observation files, one of
        the project's own files given as the source, an object column with a folder.
    OSError
        A source that does not exist.
    """
    source = _checked_source(source, object_column)
    if object_column is not None:
        return [(name, source, text, list(lines)) for name, text, lines in _engine.split_objects(source, object_column)]
    if os.path.isdir(source):
        return [(name, path, None, []) for name, path in _folder_observation_files(source, skipped)]
    if not os.path.exists(source):
        raise OSError(errno.ENOENT, "cannot open %s: %s" % (source, os.strerror(errno.ENOENT)))
    return [(_engine.stem(source), source, None, [])]


def search_object(object_name, input_name, text, lines, arguments, threads, timeout=0.0):
    """lcscan's search of one object, as its row of the survey's result file.

    Parameters
    ----------
    object_name : str
        The object's name.
    input_name : str
        The file its observations are read from.
    text : str or None
        The object's rows of a many-object file (None: read ``input_name`` whole).
    lines : list of int
        The line numbers of those rows, for messages ([] with ``text`` None).
    arguments : list of str
        lcscan's search and reading options as on its command line.
    threads : int
        Fit workers (0: ``LCFIT_THREADS`` or every CPU).
    timeout : float, optional
        Seconds the search may take before it ends with an error row (0, the default: no limit).

    Returns
    -------
    str
        One whole CSV line of lcscan's summary columns; an object that cannot be searched has
        the error in its ``error`` column.
    """
    return _engine.survey_object(object_name, input_name, text, lines, list(arguments), int(threads), float(timeout))


class _FolderObjects:
    """A folder's observation files, by name only: each worker reads its own."""

    def __init__(self, files):
        self.names = [name for name, _ in files]
        self.paths = [path for _, path in files]

    def __len__(self):
        return len(self.paths)

    def key(self, i):
        return self.names[i], self.paths[i]

    def size(self, i):
        try:
            return os.stat(self.paths[i]).st_size
        except OSError:
            return 0

    def task(self, i):
        return ("file", self.names[i], self.paths[i])

    def inputs(self):
        return self.paths


class _IndexedObjects:
    """The objects of one delimited file, from its index: the client keeps where each object's
    rows lie, and each worker reads its own rows."""

    def __init__(self, path, column):
        self.path = path
        self.index = _engine.index_objects(path, column)

    def __len__(self):
        return len(self.index)

    def key(self, i):
        return self.index.name(i), self.path

    def size(self, i):
        return self.index.bytes(i)

    def task(self, i):
        return ("rows", self.index.name(i), self.path, self.index.header, self.index.header_line, self.index.runs(i))

    def inputs(self):
        return [self.path]


def _folder_observation_files(source, skipped):
    """A folder's observation files as (object, path), sorted by name, without the project's own
    files (each added to ``skipped`` as (path, what it is)); two files of one object name are
    refused."""
    names = sorted(name for name in os.listdir(source)
                   if name.lower().endswith(OBSERVATION_SUFFIXES) and not name.startswith(".")
                   and os.path.isfile(os.path.join(source, name)))
    files, inputs = [], {}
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
        files.append((object_name, path))
    if not files:
        raise ValueError("%s: no observation files (%s) in the folder" % (source, ", ".join(OBSERVATION_SUFFIXES)))
    return files


def _survey_objects(source, object_column=None, skipped=None):
    """The survey's objects without their observations (see objects_of for the rules)."""
    source = _checked_source(source, object_column)
    if object_column is not None:
        return _IndexedObjects(source, object_column)
    if os.path.isdir(source):
        return _FolderObjects(_folder_observation_files(source, skipped))
    if not os.path.exists(source):
        raise OSError(errno.ENOENT, "cannot open %s: %s" % (source, os.strerror(errno.ENOENT)))
    return _FolderObjects([(_engine.stem(source), source)])


def search_batch(tasks, arguments, threads, timeout=0.0):
    """One Dask task: lcscan's search of each object of a batch, in order.

    Parameters
    ----------
    tasks : list of tuple
        Each object as the client describes it: ``("file", name, path)``, or ``("rows", name,
        path, header, header_line, runs)`` for one of many objects in one file.
    arguments : list of str
        lcscan's search and reading options.
    threads : int
        Fit workers per object (0: the worker's ``LCFIT_THREADS`` or CPUs).
    timeout : float, optional
        Seconds one object's search may take (0, the default: no limit).

    Returns
    -------
    rows : list of str
        Each object's summary row, in the order of ``tasks``.
    seconds : float
        The time the batch took on its worker (the client sizes the next batches from it).
    """
    started = time.perf_counter()
    arguments = list(arguments)
    rows = []
    for task in tasks:
        if task[0] == "file":
            _, name, path = task
            rows.append(_engine.survey_object(name, path, None, [], arguments, int(threads), float(timeout)))
        else:
            _, name, path, header, header_line, runs = task
            rows.append(_engine.survey_indexed_object(name, path, header, header_line, runs, arguments, int(threads),
                                                      float(timeout)))
    return rows, time.perf_counter() - started


def _readable_here(paths):
    """On a worker: the first of ``paths`` it cannot read, with the system's reason, or None."""
    for path in paths:
        if not os.access(path, os.R_OK):
            reason = os.strerror(errno.ENOENT) if not os.path.exists(path) else os.strerror(errno.EACCES)
            return "%s: %s" % (path, reason)
    return None


def _check_shared_inputs(client, objects):
    """Every worker must read the inputs at the client's paths: a survey's inputs lie on a file
    system that all workers share. A sample of the inputs is checked on each worker."""
    paths = [os.path.abspath(path) for path in objects.inputs()[:16]]
    if not paths:
        return
    answers = client.run(_readable_here, paths)
    for worker, problem in sorted(answers.items()):
        if problem is not None:
            raise OSError(errno.ENOENT, "worker %s cannot read %s: a survey's inputs must lie on a file system "
                                        "that every worker shares, at the same path" % (worker, problem))


class _BatchPlanner:
    """Forms batches from the pending objects, largest first (a large object started last would
    hold the end of the run), each sized so that it takes about ``seconds`` on a worker by the
    cost per byte of input measured so far. Until a batch has come back the cost is unknown, and
    batches hold one object each."""

    def __init__(self, objects, pending, seconds, fixed_size=None, most=2000):
        sizes = array.array("q", (max(1, objects.size(i)) for i in pending))
        order = sorted(range(len(pending)), key=sizes.__getitem__, reverse=True)
        self.queue = array.array("q", (pending[k] for k in order))
        self.sizes = array.array("q", (sizes[k] for k in order))
        self.next = 0
        self.waiting_bytes = sum(self.sizes)
        self.seconds = seconds
        self.fixed_size = fixed_size
        self.most = most
        self.spent = 0.0
        self.measured_bytes = 0

    def record(self, batch_bytes, seconds):
        self.spent += seconds
        self.measured_bytes += batch_bytes

    def seconds_per_byte(self):
        return self.spent / self.measured_bytes if self.measured_bytes else None

    def take(self, slots=1):
        """The next batch: (object indices, their bytes), or None when every object is out. Near
        the end a batch is smaller, a few per task slot of what is left, so that the last ones
        end together rather than one slot working while the others idle."""
        start = self.next
        if start >= len(self.queue):
            return None
        end = start + 1
        if self.fixed_size is not None:
            end = min(len(self.queue), start + self.fixed_size)
        else:
            rate = self.seconds_per_byte()
            if rate is not None:
                # Never below a quarter of a second (or the asked time): a task's own cost,
                # some milliseconds of the scheduler's and the client's, stays a few percent.
                target = min(self.seconds, max(0.25, rate * self.waiting_bytes / (4 * max(1, slots))))
                cost = rate * self.sizes[start]
                while end < len(self.queue) and end - start < self.most and cost < target:
                    cost += rate * self.sizes[end]
                    end += 1
        self.next = end
        taken = sum(self.sizes[start:end])
        self.waiting_bytes -= taken
        return list(self.queue[start:end]), taken

    def seconds_left(self, running_bytes, slots):
        """The time the objects not yet done would take on ``slots`` tasks at a time."""
        rate = self.seconds_per_byte()
        if rate is None or slots < 1:
            return None
        return rate * (self.waiting_bytes + running_bytes) / slots


class ClusterError(RuntimeError):
    """The cluster could not run the survey (no worker joined, say); the rows written stay."""


class Progress:
    """A bar with the rate and the time left, shown only on a terminal.

    The time left comes from the measured cost of the objects still to do, where it is known,
    so that a few large objects at the end do not show as seconds.

    Parameters
    ----------
    total : int
        The objects to do.
    shown : bool
        Whether to draw at all (`run` draws when standard error is a terminal).
    stream : file, optional
        Where to draw (default: standard error).
    """

    def __init__(self, total, shown, stream=sys.stderr):
        self.total, self.shown, self.stream = total, shown, stream
        self.start = time.monotonic()
        self.last = 0.0

    def update(self, done, final=False, left=None) -> None:
        """Redraw the bar, at most five times a second unless ``final``.

        Parameters
        ----------
        done : int
            The objects done.
        final : bool, optional
            The last update: drawn whatever the time, and the line ended.
        left : float, optional
            Seconds left by the measured cost (default: from the rate so far).
        """
        if not self.shown:
            return
        now = time.monotonic()
        if not final and now - self.last < 0.2:
            return
        self.last = now
        elapsed = max(now - self.start, 1e-9)
        rate = done / elapsed
        if left is None:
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
    """The worker processes of a local cluster when none are asked for.

    One per 2 CPUs (each task's fits on 2 threads). An object's scan is too short to keep many
    threads busy, and a worker's own work (reading the object, writing its row) runs between
    scans: on 15 CPUs, 7 workers did twice the objects per second of one worker of 15 threads
    for objects of 200 observations, a quarter more for objects of 2,000, and about as many for
    objects of 20,000.

    Returns
    -------
    int
        At least 1.
    """
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    return max(1, cpus // 2)


def local_cluster(workers, listen="127.0.0.1"):
    """A Dask cluster of worker processes on this machine, one task at a time each.

    Parameters
    ----------
    workers : int
        Worker processes.
    listen : str, optional
        The address every server it starts (the scheduler, the workers, their dashboards)
        listens on, alone: the loopback by default, so that nothing of the survey is open to
        the network.

    Returns
    -------
    distributed.LocalCluster
        The running cluster (close it, or use it in a ``with``).
    """
    from distributed import LocalCluster
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host=listen,
                        dashboard_address=None, worker_dashboard_address=_on_any_port(listen),
                        scheduler_kwargs={"dashboard_address": _on_any_port(listen)})


def _on_any_port(host):
    return "[%s]:0" % host if ":" in host else "%s:0" % host


DEFAULT_TIMEOUT = 180.0


def _opening(resume, force):
    return "resume" if resume else "replace" if force else "create"


def run(source, output, options=(), object_column=None, workers=None, scheduler=None, resume=False, force=False,
        progress=None, client=None, threads=None, window=None, timeout=DEFAULT_TIMEOUT, skipped=None,
        object_timeout=None, batch_seconds=2.0, batch_size=None, listen="127.0.0.1"):
    """Search every object of ``source`` and write one row per object to ``output``.

    ``output`` is lcscan's summary (the same file type: locked while the survey runs, its
    options recorded). An object that cannot be searched has its row with the error
    ("failed"). An object the cluster lost (a batch cancelled, a worker killed too often, the
    scheduler gone, no workers left) has no row, so that ``resume`` runs it.

    Parameters
    ----------
    source : str or path-like
        A folder of observation files, or one file (see `objects_of`).
    output : str or path-like
        The result CSV.
    options : sequence of str, optional
        lcscan's search and reading options as on its command line, e.g. ``["--periods",
        "2:20", "--order", "3"]`` (periods in hours).
    object_column : str, optional
        The column that names each row's object, for one file of many objects.
    workers : int, optional
        Processes of a local cluster (default: `default_local_workers`).
    scheduler : str, optional
        ``"HOST:PORT"`` of a running Dask scheduler, instead of a local cluster.
    resume : bool, optional
        Go on with an existing ``output``: skip the objects whose rows it holds (it must have
        been made with the same options).
    force : bool, optional
        Replace an existing ``output``, kept as ``OUTPUT~``.
    progress : bool, optional
        Draw a progress bar (default: when standard error is a terminal).
    client : distributed.Client, optional
        A client to run on, instead of ``scheduler`` or a local cluster.
    threads : int, optional
        Fit workers per task (default: the CPUs shared among the local workers; on a cluster,
        each worker's ``LCFIT_THREADS`` or CPUs).
    window : int, optional
        Batches in flight at a time (default: 2 per worker thread, at least 4).
    timeout : float, optional
        Seconds to wait for a worker (at the start, and whenever the cluster has none) before
        giving up on the objects left (default 180).
    skipped : list, optional
        Given the project's own files of a folder, (path, what it is).
    object_timeout : float, optional
        Seconds one object's search may take before it ends with an error row.
    batch_seconds : float, optional
        The time a batch should take by the cost measured so far (default 2).
    batch_size : int, optional
        A fixed number of objects a batch instead (1: one task per object).
    listen : str, optional
        The address a local cluster listens on (default ``"127.0.0.1"``).

    Returns
    -------
    dict
        ``objects``, ``skipped`` (already in ``output``), ``written``, ``failed``, ``lost``,
        ``lost_because`` (what happened to the lost ones) and ``tasks`` (the batches submitted).

    Raises
    ------
    ValueError
        Bad options, or a bad source (see `objects_of`).
    OSError
        An input or ``output`` that cannot be read or written, inputs a worker cannot read; an
        existing ``output`` without ``resume`` or ``force``, or one that is no summary, was made
        with other options or is held by another run.
    ClusterError
        No worker joined within ``timeout``.
    """
    options = [str(option) for option in options]
    message = _engine.check_survey_options(options)
    if message is not None:
        raise ValueError(message)
    if object_timeout is not None and not object_timeout > 0:
        raise ValueError("object_timeout takes a number of seconds above 0")
    if batch_size is not None and int(batch_size) < 1:
        raise ValueError("batch_size takes a number from 1 up")
    objects = _survey_objects(source, object_column, skipped)
    summary = _engine.Summary(os.fspath(output), options, _opening(resume, force))
    try:
        pending = [i for i in range(len(objects)) if not summary.done(*objects.key(i))]
        counts = {"objects": len(objects), "skipped": len(objects) - len(pending), "written": 0, "failed": 0,
                  "lost": 0, "lost_because": "", "tasks": 0}
        if not pending:
            return counts
        from distributed import Client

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
                    cluster = local_cluster(int(workers), listen)
                    owned.append(cluster)
                    client = Client(cluster)
                    owned.insert(0, client)
                    task_threads = _local_threads(int(workers)) if threads is None else threads
            else:
                task_threads = 0 if threads is None else threads
            _wait_for_workers(client, timeout)
            _check_shared_inputs(client, objects)
            planner = _BatchPlanner(objects, pending, float(batch_seconds),
                                    None if batch_size is None else int(batch_size))
            _survey(client, objects, planner, options, task_threads, window, timeout,
                    0.0 if object_timeout is None else float(object_timeout), summary, counts, progress)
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


def _survey(client, objects, planner, options, task_threads, window, timeout, object_timeout, summary, counts,
            progress):
    """The batches in flight, their rows as they arrive; the counts updated in place."""
    import threading
    from distributed import as_completed

    # A window of batches in flight, refilled as results arrive: the scheduler and this client
    # hold a few dozen batches at a time, however large the survey.
    slots = sum(client.nthreads().values())
    window = int(window) if window is not None else max(4, 2 * slots)
    if window < 1:
        raise ValueError("window must be 1 or more")
    futures = {}
    running = {"bytes": 0}
    guard = threading.Lock()
    state = {"last": time.monotonic(), "stalled": "", "finished": False}

    def submit_next():
        taken = planner.take(slots)
        if taken is None:
            return None
        batch, size = taken
        future = client.submit(search_batch, [objects.task(i) for i in batch], options, task_threads,
                               object_timeout, pure=False)
        with guard:
            futures[future] = (batch, size)
            running["bytes"] += size
        counts["tasks"] += 1
        return future

    # A cluster whose workers are all gone runs nothing and says nothing: after `timeout` with
    # no worker and no result, the batches left are cancelled (and their objects counted lost).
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
    total = len(planner.queue)
    bar = Progress(total, sys.stderr.isatty() if progress is None else progress)
    done = 0
    reasons = []
    try:
        for future in arriving:
            state["last"] = time.monotonic()
            with guard:
                batch, size = futures[future]
                running["bytes"] -= size
            try:
                # Still among the futures the watch cancels: a result whose worker died before it
                # was fetched is computed again, and waits for a worker like any task.
                rows, seconds = future.result()
            except Exception as error:
                # The cluster's failure, not the objects': no rows, so that a resume runs them.
                counts["lost"] += len(batch)
                reason = state["stalled"] or _lost_reason(error)
                if reason not in reasons:
                    reasons.append(reason)
                if state["stalled"] or "cancel" in type(error).__name__.lower():
                    # Nothing more will run: the objects not yet submitted are lost too.
                    while True:
                        rest = planner.take(slots)
                        if rest is None:
                            break
                        counts["lost"] += len(rest[0])
                else:
                    following = submit_next()
                    if following is not None:
                        arriving.add(following)
                continue
            finally:
                with guard:
                    del futures[future]
                future.release()
            planner.record(size, seconds)
            for i, row in zip(batch, rows):
                object_name, input_name = objects.key(i)
                summary.append(row, object_name, input_name)
                counts["written"] += 1
                if not row.rstrip("\n").endswith(","):
                    counts["failed"] += 1
            done += len(batch)
            with guard:
                running_bytes = running["bytes"]
            bar.update(done, left=planner.seconds_left(running_bytes, max(1, slots)))
            following = submit_next()
            if following is not None:
                arriving.add(following)
        bar.update(done, final=True, left=0.0)
    finally:
        state["finished"] = True
        counts["lost_because"] = "; ".join(reasons)


def _parser():
    parser = argparse.ArgumentParser(
        prog="python3 -m lcfit.survey",
        description="lcscan's period search of every object of a folder (or of a CSV with an object column) on "
                    "a Dask cluster, one row of lcscan's summary columns per object, many objects a task.",
        epilog="Every other option is lcscan's (--order, --periods, --frequencies, --oversample, --step, "
               "--max-trials, --minima, --no-refine, --zero-points, --bootstrap, --seed, --columns, --band, "
               "--group-by, --blocks, --time-offset, --night-gap, --error-floor, --skip-bad), with lcscan's "
               "ranges; see lcscan --help.")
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
    parser.add_argument("--object-timeout", type=float, metavar="SECONDS",
                        help="end an object's search after SECONDS with an error row, and go on")
    parser.add_argument("--listen", default="127.0.0.1", metavar="HOST",
                        help="the address the local cluster's servers listen on (default 127.0.0.1: this machine only)")
    return parser


def main(argv=None):
    """``python3 -m lcfit.survey``: the survey from a command line.

    Parameters
    ----------
    argv : list of str, optional
        The arguments (default: ``sys.argv[1:]``); see ``--help``.

    Returns
    -------
    int
        The exit status: 0 when every object was searched, 1 when any failed or was lost (or
        the survey could not run), 130 after Ctrl-C; 2 (by SystemExit) for a bad command line.
    """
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
    if arguments.object_timeout is not None and not arguments.object_timeout > 0:
        parser.error("--object-timeout takes a number of seconds above 0")
    skipped = []
    try:
        counts = run(arguments.source, arguments.output, rest, object_column=arguments.object_column,
                     workers=arguments.workers, scheduler=arguments.scheduler, resume=arguments.resume,
                     force=arguments.force, threads=arguments.threads, timeout=arguments.timeout, skipped=skipped,
                     object_timeout=arguments.object_timeout, listen=arguments.listen)
    except (OSError, ValueError, ClusterError) as error:
        for path, kind in skipped:
            print("lcfit.survey: %s: %s, not observations; skipped" % (path, kind), file=sys.stderr)
        if isinstance(error, OSError) and error.strerror:
            # The file the system names, when it names one ("Permission denied" alone says not which).
            message = ("%s: %s" % (error.filename, error.strerror) if error.filename is not None
                       and str(error.filename) not in error.strerror else error.strerror)
        else:
            message = error
        print("lcfit.survey: %s" % message, file=sys.stderr)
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
