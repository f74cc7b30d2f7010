"""Period searches of many objects on a Dask cluster, one task per object.

    python3 -m lcfit.survey FOLDER -o RESULT.csv [--workers N] [lcscan's search options]
    python3 -m lcfit.survey STARS.csv --object-column id -o RESULT.csv --scheduler HOST:8786

Each task runs lcscan's search of one object in the C++ engine; the client writes each result as
one whole row of lcscan's summary columns as soon as it arrives. A worker that dies takes its
tasks with it, and Dask runs them again on another worker; the client writes every object's row
once. ``--resume`` skips the objects whose rows are already in RESULT.csv.
"""

import argparse
import errno
import os
import stat
import sys
import time

from . import _engine

__all__ = ["run", "objects_of", "local_cluster", "main"]

OBSERVATION_SUFFIXES = (".v", ".csv", ".tsv", ".txt", ".dat", ".alcdef")

def objects_of(source, object_column=None):
    """The survey's objects: (object, input, text, lines) for each, in a stable order.

    ``source`` is a folder (each observation file in it, sorted by name, is one object) or a
    file: with ``object_column``, a delimited file holding many objects told apart by that column;
    without, a single object."""
    source = os.fspath(source)
    if object_column is not None:
        if os.path.isdir(source):
            raise ValueError("%s: --object-column takes one delimited file, not a folder" % source)
        return [(name, source, text, list(lines)) for name, text, lines in _engine.split_objects(source, object_column)]
    if os.path.isdir(source):
        names = sorted(name for name in os.listdir(source)
                       if name.lower().endswith(OBSERVATION_SUFFIXES) and not name.startswith(".")
                       and os.path.isfile(os.path.join(source, name)))
        if not names:
            raise ValueError("%s: no observation files (%s) in the folder" % (source, ", ".join(OBSERVATION_SUFFIXES)))
        return [(_engine.stem(name), os.path.join(source, name), None, []) for name in names]
    if not os.path.exists(source):
        raise OSError(errno.ENOENT, "cannot open %s" % source)
    return [(_engine.stem(source), source, None, [])]


def search_object(object_name, input_name, text, lines, arguments, threads):
    """One task: lcscan's search of one object, as the row of the result file."""
    return _engine.survey_object(object_name, input_name, text, lines, list(arguments), int(threads))


def _csv_fields(line):
    """The fields of one row of the result file (quotes as csvField writes them)."""
    fields, field, quoted, i = [], "", False, 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == '"' and i + 1 < len(line) and line[i + 1] == '"':
                field += '"'
                i += 1
            elif c == '"':
                quoted = False
            else:
                field += c
        elif c == '"':
            quoted = True
        elif c == ",":
            fields.append(field)
            field = ""
        else:
            field += c
        i += 1
    fields.append(field)
    return fields


class ResultFile:
    """The result CSV, grown one whole row at a time by a single append."""

    def __init__(self, name, resume, force):
        self.name = name
        self.done = set()
        flags = os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW | os.O_CLOEXEC
        if os.path.islink(name):
            raise OSError("%s is a link: not written through" % name)
        if os.path.lexists(name) and not stat.S_ISREG(os.lstat(name).st_mode):
            raise OSError("%s is not a regular file: not used as the result" % name)
        if resume and os.path.lexists(name):
            self._read_done()
        elif os.path.lexists(name):
            if not force:
                raise OSError("%s exists: give --resume to go on with it or --force to replace it (kept as %s~)"
                              % (name, name))
            os.replace(name, name + "~")
            flags |= os.O_EXCL
        else:
            flags |= os.O_EXCL
        self.descriptor = os.open(name, flags, 0o666)
        if os.lseek(self.descriptor, 0, os.SEEK_END) == 0:
            self.append(_engine.summary_header())

    def _read_done(self):
        with open(self.name, "rb") as existing:
            content = existing.read()
        # A row cut short (a machine that stopped mid-write) is not a row: it is run again.
        whole = content[:content.rfind(b"\n") + 1]
        if len(whole) != len(content):
            with open(self.name, "r+b") as existing:
                existing.truncate(len(whole))
        lines = whole.decode("utf-8", "replace").split("\n")
        if lines and lines[0] and lines[0] + "\n" != _engine.summary_header():
            raise ValueError("%s: not a survey result (its first line is not the header %s)"
                             % (self.name, _engine.summary_header().strip()))
        for line in lines[1:]:
            if line:
                fields = _csv_fields(line)
                if len(fields) >= 2:
                    self.done.add((fields[0], fields[1]))

    def append(self, row):
        data = row.encode("utf-8")
        written = os.write(self.descriptor, data)
        if written != len(data):
            # A short write says nothing of why: writing the rest asks the system (a full disk,
            # or a limit on the file's size, EFBIG).
            try:
                os.write(self.descriptor, data[written:])
            except OSError as error:
                raise OSError(error.errno, "cannot write %s: %s" % (self.name, error.strerror)) from None
            raise OSError(errno.EIO, "cannot write %s: only %d of %d bytes of a row written"
                          % (self.name, written, len(data)))

    def close(self):
        os.close(self.descriptor)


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


def run(source, output, options=(), object_column=None, workers=None, scheduler=None, resume=False, force=False,
        progress=None, client=None, threads=None, window=None):
    """Searches every object of ``source`` (see objects_of) and writes one row per object to
    ``output``. ``options``: lcscan's search and reading options as on its command line (e.g.
    ["--periods", "2:20", "--order", "3"]). The cluster: ``client`` (a distributed.Client), else
    ``scheduler`` ("HOST:PORT" of a running scheduler), else a local cluster of ``workers``
    processes (default: one per 2 CPUs, at least 1). ``threads``: fit workers per task (default: the
    CPUs shared among the local workers; on a cluster, each worker's LCFIT_THREADS or CPUs).
    ``window``: tasks in flight at a time (default: 8 per worker thread, at least 256).

    Returns {"objects", "skipped", "written", "failed"}."""
    options = [str(option) for option in options]
    message = _engine.check_survey_options(options)
    if message is not None:
        raise ValueError(message)
    objects = objects_of(source, object_column)
    result = ResultFile(os.fspath(output), resume, force)
    try:
        pending = [item for item in objects if (item[0], item[1]) not in result.done]
        counts = {"objects": len(objects), "skipped": len(objects) - len(pending), "written": 0, "failed": 0}
        if not pending:
            return counts
        from distributed import Client, as_completed

        owned = []
        if client is None:
            if scheduler is not None:
                client = Client(scheduler)
                owned.append(client)
                task_threads = 0 if threads is None else threads
            else:
                if workers is None:
                    workers = default_local_workers()
                cluster = local_cluster(int(workers))
                client = Client(cluster)
                owned += [client, cluster]
                task_threads = _local_threads(int(workers)) if threads is None else threads
        else:
            task_threads = 0 if threads is None else threads
        try:
            # A window of tasks in flight, refilled as results arrive: the scheduler and this
            # client hold a few thousand objects at a time, however large the survey.
            threads = sum(client.nthreads().values()) if hasattr(client, "nthreads") else 0
            window = int(window) if window is not None else max(256, 8 * threads)
            if window < 1:
                raise ValueError("window must be 1 or more")
            queue = iter(pending)
            futures = {}

            def submit_next():
                item = next(queue, None)
                if item is None:
                    return None
                object_name, input_name, text, lines = item
                future = client.submit(search_object, object_name, input_name, text, lines, options, task_threads,
                                       pure=False)
                futures[future] = (object_name, input_name)
                return future

            arriving = as_completed()
            for _ in range(window):
                future = submit_next()
                if future is None:
                    break
                arriving.add(future)
            bar = Progress(len(pending), sys.stderr.isatty() if progress is None else progress)
            done = 0
            for future in arriving:
                object_name, input_name = futures.pop(future)
                try:
                    row = future.result()
                except Exception as error:  # the task itself failed: its worker died too often
                    row = _engine.failure_row(object_name, input_name,
                                              "%s: %s: %s" % (input_name, type(error).__name__, error))
                result.append(row)
                counts["written"] += 1
                if not row.rstrip("\n").endswith(","):
                    counts["failed"] += 1
                done += 1
                bar.update(done)
                future.release()
                following = submit_next()
                if following is not None:
                    arriving.add(following)
            bar.update(done, final=True)
        finally:
            for thing in owned:
                thing.close()
        return counts
    finally:
        result.close()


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
    try:
        counts = run(arguments.source, arguments.output, rest, object_column=arguments.object_column,
                     workers=arguments.workers, scheduler=arguments.scheduler, resume=arguments.resume,
                     force=arguments.force, threads=arguments.threads)
    except (OSError, ValueError) as error:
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
    print("%d objects: %d written (%d with an error), %d already in %s"
          % (counts["objects"], counts["written"], counts["failed"], counts["skipped"], arguments.output),
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
