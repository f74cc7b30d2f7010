"""One explorer session: the observations named on the command line, lcscan's search of them
(re-run with another order, zero-point grouping or period range), the fold at any period, and
the exports. Every number comes from the engine's calls, as lcscan's and the dialogue's do."""

import math
import os
import shutil
import subprocess
import tempfile
import threading

import numpy as np

from .. import Observations, _search_result
from .. import _explore
from . import _paths
from .safe_write import write_file

# lcscan's options that say how an observer's file is read (lcplot takes the same ones), with
# whether each takes a value.
_READING_OPTIONS = {"--columns": True, "--band": True, "--group-by": True, "--blocks": True,
                    "--time-offset": True, "--night-gap": True, "--skip-bad": False}
ZERO_POINTS = ("one", "curves", "nights")


class UsageError(ValueError):
    """A command line lcexplore cannot take (exit 2)."""


def _option_name(token):
    return token.split("=", 1)[0] if token.startswith("--") else token


def with_options(arguments, extra):
    """``arguments`` with ``extra`` options after the user's own (the later of two wins), and
    before a ``--`` that ends the options."""
    arguments = list(arguments)
    at = arguments.index("--") if "--" in arguments else len(arguments)
    return arguments[:at] + list(extra) + arguments[at:]


def options_before_end(arguments):
    """The tokens of ``arguments`` before a ``--`` that ends the options."""
    arguments = list(arguments)
    return arguments[:arguments.index("--")] if "--" in arguments else arguments


def without_flag(arguments, flag):
    """``arguments`` without the option ``flag`` (one that takes no value) among the options."""
    arguments = list(arguments)
    at = arguments.index("--") if "--" in arguments else len(arguments)
    return [a for a in arguments[:at] if a != flag] + arguments[at:]


def reading_options(arguments):
    """The options of ``arguments`` that say how the input is read, for lcplot."""
    out, i = [], 0
    while i < len(arguments):
        token = arguments[i]
        if token == "--":
            break
        name = _option_name(token)
        if name in _READING_OPTIONS:
            out.append(token)
            if _READING_OPTIONS[name] and "=" not in token and i + 1 < len(arguments):
                out.append(arguments[i + 1])
                i += 1
        i += 1
    return out


def _number(value):
    """A float for JSON: None where there is no number (NaN, infinite)."""
    if value is None:
        return None
    value = float(value)
    return value if math.isfinite(value) else None


class Search:
    """One run of the search, on a thread of its own; ``control`` follows and stops it."""

    def __init__(self, arguments, input_set):
        self.arguments = arguments
        self.control = _explore.SearchControl()
        self.state = "running"
        self.error = None
        self.outcome = None
        self._input_set = input_set
        # lcscan's --window: the spectral window is scanned after the search's own scan.
        self.window = "--window" in options_before_end(arguments)
        self._thread = threading.Thread(target=self._run, name="lcexplore search", daemon=True)
        self._thread.start()

    def _run(self):
        try:
            self.outcome = _explore.search(self.arguments, self._input_set, self.control)
            self.state = "stopped" if self.outcome["cancelled"] or not self.outcome["complete"] else "done"
        except Exception as error:  # the message goes to the page, which shows it
            self.error = str(error)
            self.state = "error"

    def stop(self):
        self.control.stop()

    def wait(self, timeout=None):
        self._thread.join(timeout)


class Periodogram:
    """The scan's points on each axis the page draws (period or frequency, linear or log),
    ascending, with the DSP; the page's view is thinned by lcplot's decimation."""

    def __init__(self, periods, dsp):
        periods = np.asarray(periods)
        dsp = np.asarray(dsp)
        order = np.argsort(periods, kind="stable")
        self.periods = np.ascontiguousarray(periods[order])
        self.dsp = np.ascontiguousarray(dsp[order].astype(np.float64))
        self._axes = {}

    def dsp_at(self, period_h):
        """The DSP of the trial nearest ``period_h``: None outside the scanned range or where that
        trial has no DSP."""
        periods = self.periods
        if not len(periods) or not (periods[0] <= period_h <= periods[-1]):
            return None
        at = int(np.searchsorted(periods, period_h))
        if at == len(periods) or (at > 0 and period_h - periods[at - 1] <= periods[at] - period_h):
            at -= 1
        return _number(self.dsp[at])

    def axis(self, frequency, log):
        key = (bool(frequency), bool(log))
        if key not in self._axes:
            x = 24.0 / self.periods[::-1] if frequency else self.periods
            y = self.dsp[::-1] if frequency else self.dsp
            t = np.log10(x) if log else x
            self._axes[key] = (np.ascontiguousarray(t), np.ascontiguousarray(x), np.ascontiguousarray(y))
        return self._axes[key]

    def view(self, frequency, log, low, high, columns):
        """The points drawn between ``low`` and ``high`` (in the axis' units: log10 of them on a
        log axis) over ``columns`` pixels: in each column its first, lowest, highest and last
        point, and one point beyond each end so the line runs to the edge."""
        t, x, y = self.axis(frequency, log)
        if not (low < high):
            low, high = float(t[0]), float(t[-1])
        first = max(int(np.searchsorted(t, low, side="left")) - 1, 0)
        last = min(int(np.searchsorted(t, high, side="right")) + 1, len(t))
        shown_t, shown_y = _explore.decimate(t[first:last], y[first:last], low, high, int(columns))
        shown_x = 10.0 ** shown_t if log else shown_t
        if log:
            # The trial's own value, not one through log10 and back.
            index = np.clip(np.searchsorted(t, shown_t), 0, len(t) - 1)
            shown_x = x[index]
        return {"x": [_number(v) for v in shown_x], "y": [_number(v) for v in shown_y],
                "trials": int(last - first), "total": int(len(t))}


class Session:
    """The observations named on the command line and everything the page asks of them."""

    def __init__(self, arguments, observations=None, lcplot=None, picture_reading=None):
        arguments = list(arguments)
        problem = _explore.check_options(arguments)
        if problem is not None:
            raise UsageError(problem)
        self.arguments = arguments
        self.input = _explore.input_of(arguments)
        if observations is None:
            input_set = _explore.read_input(arguments)
            # lcplot draws the pictures from the same file, read the same way.
            self.picture_input = self.input
            self.picture_reading = reading_options(arguments)
        else:
            input_set = observations._set
            # Observations made from arrays have no file for lcplot to read.
            self.picture_input = observations.source
            self.picture_reading = list(picture_reading or [])
        self._input_set = input_set
        # The installed lcplot beside lcexplore; else the one on the PATH (a package installed
        # under another prefix than the one it was built for).
        self.lcplot = lcplot or (_paths.LCPLOT if os.access(_paths.LCPLOT, os.X_OK) else shutil.which("lcplot"))
        self.lock = threading.Lock()
        self.search = None
        self.periodogram = None
        self.window = None
        self.result = None
        self.searched = None
        self.settings = {}
        self.start()

    # --- the search -------------------------------------------------------------------------
    def start(self, order=None, zero_points=None, periods=None, window=None):
        """Starts a search with lcscan's options and these in place of the user's (periods:
        "A:B" in hours, or with lcscan's h and d; window: with the spectral window or without
        it); stops one that runs."""
        extra = []
        arguments = self.arguments
        if window is not None:
            arguments = without_flag(arguments, "--window")
            if window:
                extra.append("--window")
        if order is not None:
            extra += ["--order", str(int(order))]
        if zero_points is not None:
            if zero_points not in ZERO_POINTS:
                raise ValueError("zero points: one, curves or nights, not %r" % zero_points)
            extra += ["--zero-points", zero_points]
        if periods is not None:
            extra += ["--periods", str(periods)]
        arguments = with_options(arguments, extra)
        problem = _explore.check_options(arguments)
        if problem is not None:
            raise ValueError(problem)
        with self.lock:
            if self.search is not None and self.search.state == "running":
                self.search.stop()
                self.search.wait()
            self.search = Search(arguments, self._input_set)
        return self.search

    def stop(self):
        with self.lock:
            if self.search is not None:
                self.search.stop()

    def close(self):
        """Stops the search and waits for its thread, which holds the engine's workers: the
        interpreter must not end under them."""
        self.stop()
        search = self.search
        if search is not None:
            search.wait()

    def status(self):
        """Where the search stands; when it has ended, its result is taken in first."""
        search = self.search
        self._take(search)
        report = {"state": search.state, "done": search.control.done, "total": search.control.total,
                  "error": search.error, "stopped": search.control.stopped, "window": search.window}
        return report

    def _take(self, search):
        with self.lock:
            if search.outcome is None or search.state not in ("done", "stopped") or self.result is search.outcome:
                return
            outcome = search.outcome
            self.result = outcome
            self.document = outcome["result"].document()
            self.search_result = _search_result(outcome["result"])
            self.searched = Observations._from_engine(outcome["searched"], self.document["object"], self.input)
            self.periodogram = Periodogram(outcome["periods"], outcome["dsp"])
            self.window = (Periodogram(outcome["window_periods"], outcome["window_dsp"])
                           if "window_periods" in outcome else None)
            self.settings = {"order": outcome["order"], "zero_points": outcome["zero_points"],
                             "oversample": outcome["oversample"], "arguments": search.arguments,
                             "complete": bool(outcome["complete"]), "cancelled": bool(outcome["cancelled"]),
                             "window": search.window}

    def summary(self):
        """The search's result for the page: the object, the grid, the minima and, where the
        search gives them, the adopted period and the signals."""
        if self.result is None:
            return None
        document = self.document
        grid = document["grid"]
        out = {"object": document["object"], "observations": document["observations"],
               "light_curves": document["light_curves"], "baseline_days": document["baseline_days"],
               "order": document["order"], "zero_points": document["zero_points"], "grid": grid,
               "complete": self.settings["complete"], "minima": document.get("minima", []),
               "labels": self.searched.labels,
               "shortest_period_h": float(self.periodogram.periods[0]) if len(self.periodogram.periods) else None,
               "longest_period_h": float(self.periodogram.periods[-1]) if len(self.periodogram.periods) else None,
               "pictures": self.picture_input is not None}
        for name in ("adopted", "signals", "window"):
            if document.get(name) is not None:
                out[name] = document[name]
        out["window_asked"] = self.settings["window"]
        out["cancelled"] = self.settings["cancelled"]
        out["marks"] = self._marks()
        out["report"] = self.search_result.report()
        return out

    def _marks(self):
        """Where the page marks the adopted period and the signals on the periodogram: at the
        engine's periods, at the DSP the engine gives the adopted period (the scan's nearest trial
        where it gives none: 2P unfitted) and, for a signal (found in what the earlier ones
        leave), the scan's DSP at its nearest trial."""
        document = self.document
        marks = {"adopted": None, "signals": []}
        adopted = document.get("adopted")
        if adopted and adopted.get("period_h") is not None:
            period = float(adopted["period_h"])
            dsp = adopted.get("dsp")
            marks["adopted"] = {"period_h": period, "relation": adopted.get("relation"),
                                "dsp": _number(dsp) if dsp is not None else self.periodogram.dsp_at(period)}
        for number, signal in enumerate(document.get("signals") or [], start=1):
            period = float(signal["period_h"])
            marks["signals"].append({"number": number, "period_h": period, "snr": _number(signal.get("snr")),
                                     "dsp": self.periodogram.dsp_at(period)})
        return marks

    # --- the fold -----------------------------------------------------------------------------
    def fold(self, period_h):
        """The exact fit at ``period_h`` (hours) with the search's order, on the observations as
        the search groups them: the phased points, the model, the residuals and the numbers."""
        period_h = float(period_h)
        if not (period_h > 0 and math.isfinite(period_h)):
            raise ValueError("a period above 0 hours, not %r" % period_h)
        searched, order = self.searched, self.settings["order"]
        solution = searched.fit(period_h, order)
        relative = searched.mag - solution.zero_points[searched.curve]
        # The model at lcplot's (and the result file's) 221 phases over 1.1 cycles.
        phase = np.linspace(0.0, 1.1, 221)
        model = solution.model(phase)
        sigma = None
        for minimum in self.document.get("minima", []):
            if minimum.get("period_h") == period_h:
                sigma = minimum.get("sigma_h")
        baseline = float(self.document["baseline_days"])
        # The spacing of the grid at this period: the step where no uncertainty is known.
        grid_step = period_h ** 2 / 24.0 / (float(self.settings["oversample"]) * order * baseline) if baseline > 0 else None
        aliases = [{"period_h": p, "relation": r} for p, r in _explore.alias_positions(period_h, baseline)]
        curves = []
        for curve, label in enumerate(searched.labels):
            chosen = searched.curve == curve
            curves.append({"label": label, "phase": solution.phase[chosen].astype(float).tolist(),
                           "mag": relative[chosen].astype(float).tolist(),
                           "err": searched.err[chosen].astype(float).tolist(),
                           "residual": solution.residual[chosen].astype(float).tolist()})
        return {"period_h": period_h, "order": order, "dsp": _number(solution.dsp), "pe": _number(solution.pe),
                "amplitude": _number(float(np.max(model)) - float(np.min(model))), "sigma_h": _number(sigma),
                "grid_step_h": _number(grid_step), "T0": solution.T0,
                "settings_line": _explore.settings_line(order, period_h), "aliases": aliases,
                "model": {"phase": phase.tolist(), "mag": model.astype(float).tolist()}, "curves": curves}

    # --- exports -------------------------------------------------------------------------------
    def export(self, what, name, period_h=None, replace=False, frequency=False, log=False, view=None):
        """Writes one export under ``name`` (the user's, relative to the folder lcexplore was
        started in): "settings" (the settings line of the fold), "table" (lcscan's scan table),
        "fold" (the fold as CSV), "scan-png", "scan-svg", "fold-png", "fold-svg" (lcplot's
        pictures). Returns the name written."""
        if not isinstance(name, str) or not name or "\0" in name:
            raise ValueError("a file name to write")
        if what == "settings":
            line = _explore.settings_line(self.settings["order"], float(period_h))
            if line is None:
                raise ValueError("%.10g h does not fit the period field of a settings line" % float(period_h))
            return write_file(name, (line + "\n").encode("ascii"), replace)
        if what == "table":
            p = self.result["periods"]
            table = _explore.scan_table(self.settings["arguments"], name, p, self.result["dsp"], self.result["pe"],
                                        self.result["status"], self.result.get("result"))
            return write_file(name, table.encode("ascii"), replace)
        if what == "fold":
            return write_file(name, self._fold_csv(float(period_h)).encode("utf-8"), replace)
        if what in ("scan-png", "scan-svg", "fold-png", "fold-svg"):
            return write_file(name, self._picture(what, period_h, frequency, log, view), replace)
        raise ValueError("no export %r" % what)

    def _fold_csv(self, period_h):
        searched = self.searched
        solution = searched.fit(period_h, self.settings["order"])
        lines = ["# %s at %.10g h, order %d, zero points %s: DSP %.8g, PE %.8g" % (
            self.document["object"], period_h, self.settings["order"], self.settings["zero_points"], solution.dsp,
            solution.pe),
            "light_curve,time,phase,mag,err,model_mag,residual"]
        labels = searched.labels
        for i in range(len(searched)):
            lines.append("%s,%.5f,%.6f,%.3f,%.3f,%.6f,%.6f" % (
                labels[searched.curve[i]].replace(",", " "), searched.t[i], solution.phase[i], searched.mag[i],
                searched.err[i], solution.model_mag[i], solution.residual[i]))
        return "\n".join(lines) + "\n"

    def _picture(self, what, period_h, frequency, log, view):
        if self.picture_input is None:
            raise ValueError("pictures are drawn by lcplot from a file named on the command line")
        if not self.lcplot or not os.access(self.lcplot, os.X_OK):
            raise ValueError("lcplot is not at %s nor on the PATH" % _paths.LCPLOT)
        kind, extension = what.split("-")
        common = ["--order", str(self.settings["order"]), "--zero-points", self.settings["zero_points"]]
        common += self.picture_reading
        with tempfile.TemporaryDirectory(prefix="lcexplore-") as folder:
            picture = os.path.join(folder, "picture." + extension)
            if kind == "fold":
                command = [self.lcplot, self.picture_input, "--fold", repr(float(period_h))] + common
            else:
                table = os.path.join(folder, self.document["object"] + ".scan.csv")
                with open(table, "x", encoding="ascii") as out:
                    out.write(_explore.scan_table(self.settings["arguments"], table, self.result["periods"],
                                                  self.result["dsp"], self.result["pe"], self.result["status"],
                                                  self.result.get("result")))
                command = [self.lcplot, table, "--observations", self.picture_input] + common
                if frequency:
                    command.append("--frequency")
                if log:
                    command.append("--log")
                if view is not None:
                    command += ["--range", "%.10g:%.10g" % (float(view[0]), float(view[1]))]
            command += ["-o", picture]
            done = subprocess.run(command, capture_output=True, text=True, timeout=600)
            if done.returncode != 0:
                raise ValueError((done.stderr.strip() or "lcplot failed (exit %d)" % done.returncode))
            with open(picture, "rb") as drawn:
                return drawn.read()

