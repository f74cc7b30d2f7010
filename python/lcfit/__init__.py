"""lcfit: exact period analysis of variable stars and rotating asteroids.

The same fit engine and period search as the ``lcfit`` dialogue and the ``lcscan`` command: a
zero point per light curve plus a Fourier series, fitted by weighted least squares in 32-bit
reals, so that a DSP or PE here is bit for bit the one the commands give.

    import lcfit
    obs = lcfit.read_observations("star.csv", columns="jd,mag,err")
    periods = obs.grid(order=4, pmin=2, pmax=20)        # hours
    dsp, pe = obs.scan(periods, order=4)
    result = obs.search(pmin=2, pmax=20)
    best = obs.fit(result.best.period_h, order=4)

The shape follows astropy's ``LombScargle``: ``autofrequency()``, ``power(frequency)`` and
``model(t, frequency)`` work in cycles per day; the rest of the API in hours, as the commands do.
"""

import json
import os
from dataclasses import dataclass, field
from typing import List, Optional

import numpy as np

from . import _engine

__all__ = ["read_observations", "read_observation_text", "Observations", "SearchResult", "Minimum", "Comparison",
           "ModelFit", "Bootstrap", "Solution", "worker_count"]

__version__ = "1.0.0"

_IMPORT_OPTIONS = ("columns", "band", "group_by", "blocks", "time_offset", "night_gap", "skip_bad")


def _option_pairs(options):
    pairs = []
    for name, value in options.items():
        if name not in _IMPORT_OPTIONS:
            raise TypeError("unknown import option %r (known: %s)" % (name, ", ".join(_IMPORT_OPTIONS)))
        option = name.replace("_", "-")
        if name == "skip_bad":
            if value:
                pairs.append((option, ""))
            continue
        if isinstance(value, (list, tuple)):
            value = ",".join(str(v) for v in value)
        pairs.append((option, str(value)))
    return pairs


def read_observations(path, **import_options):
    """Observations from a file, read as lcscan reads it.

    ``path``: an lcfit observation file (``.V``, read by lcfit's own loader) or an observer's file
    (CSV or other delimited text, ALCDEF), read with lcimport's readers. ``import_options`` are
    lcimport's options: ``columns`` ("time,mag,err" names or 1-based numbers, or a list),
    ``band``, ``group_by``, ``blocks``, ``time_offset``, ``night_gap`` (hours), ``skip_bad``.

    Raises OSError for a file that cannot be opened, ValueError for bad content (with the message
    lcscan gives: the file, the line and what is wrong).
    """
    path = os.fspath(path)
    if os.path.isdir(path):
        raise IsADirectoryError("%s: a folder, not an observation file" % path)
    engine_set = _engine.read_observations(path, _option_pairs(import_options))
    return Observations._from_engine(engine_set, _engine.stem(path), path)


def read_observation_text(text, name, **import_options):
    """Observations from the text of an observer's file (CSV, ALCDEF); ``name`` names it in messages."""
    engine_set = _engine.read_observation_text(text, name, _option_pairs(import_options))
    return Observations._from_engine(engine_set, _engine.stem(name), name)


def worker_count():
    """The fit workers a scan uses by default: LCFIT_THREADS, else the CPUs this process may use."""
    return _engine.worker_count()


@dataclass
class Minimum:
    """One minimum of a search (hours), best first."""
    rank: int
    period_h: float
    frequency_per_day: float
    sigma_h: Optional[float]
    dsp: Optional[float]
    pe: Optional[float]
    alias: str
    settings_line: str
    scan_period_h: float
    scan_dsp: float
    extra: dict = field(default_factory=dict, repr=False)


@dataclass
class ModelFit:
    """One model of the comparison: its order and zero points, DSP, chi-square, BIC, and the
    F-test probability against the simpler model before it (None for the first)."""
    order: int
    zero_points: str
    zero_point_count: int
    parameters: int
    degrees_of_freedom: int
    fitted: bool
    dsp: Optional[float]
    chi_square: Optional[float]
    bic: Optional[float]
    f_test_probability: Optional[float]


@dataclass
class Comparison:
    """The model comparison at the best period: orders, then zero-point groupings."""
    period_h: float
    orders: List[ModelFit]
    groupings: List[ModelFit]
    supported_order: int
    supported_zero_points: str


@dataclass
class Bootstrap:
    scans: int
    as_deep: int
    false_alarm_probability: float


@dataclass
class SearchResult:
    """lcscan's result for one object: counts, grid, minima, model comparison, bootstrap."""
    object: str
    observations: int
    light_curves: int
    baseline_days: float
    order: int
    degrees_of_freedom: int
    zero_points: str
    grid: dict
    minima: List[Minimum]
    comparison: Optional[Comparison]
    bootstrap: Optional[Bootstrap]
    _document: dict = field(repr=False, default_factory=dict)
    _report: str = field(repr=False, default="")
    _summary: object = field(repr=False, default=None)

    @property
    def best(self):
        """The deepest minimum, or None when the scan found none."""
        return self.minima[0] if self.minima else None

    def to_dict(self):
        """The document ``lcscan --json`` prints for this object."""
        return json.loads(json.dumps(self._document))

    def to_json(self):
        return json.dumps(self._document)

    def report(self):
        """The table lcscan prints."""
        return self._report

    def summary_row(self, input_name):
        """lcscan's --summary row for this object (a whole CSV line)."""
        return self._summary.summary_row(input_name)

    def __str__(self):
        return self._report


_MINIMUM_FIELDS = ("rank", "period_h", "frequency_per_day", "sigma_h", "dsp", "pe", "alias", "settings_line",
                   "scan_period_h", "scan_dsp")


def _model_fit(entry):
    return ModelFit(**{name: entry.get(name) for name in ModelFit.__dataclass_fields__})


def _comparison(entry):
    if entry is None:
        return None
    return Comparison(period_h=entry["period_h"], orders=[_model_fit(e) for e in entry["orders"]],
                      groupings=[_model_fit(e) for e in entry["groupings"]],
                      supported_order=entry["supported_order"], supported_zero_points=entry["supported_zero_points"])


def _search_result(engine_result):
    text = engine_result.json()
    document = json.loads(text)
    minima = []
    for entry in document.get("minima", []):
        known = {name: entry.get(name) for name in _MINIMUM_FIELDS}
        minima.append(Minimum(**known, extra={k: v for k, v in entry.items() if k not in _MINIMUM_FIELDS}))
    return SearchResult(object=document["object"], observations=document["observations"],
                        light_curves=document["light_curves"], baseline_days=document["baseline_days"],
                        order=document["order"], degrees_of_freedom=document["degrees_of_freedom"],
                        zero_points=document["zero_points"], grid=document["grid"], minima=minima,
                        comparison=_comparison(document.get("comparison")),
                        bootstrap=None if document.get("bootstrap") is None else Bootstrap(**document["bootstrap"]),
                        _document=document, _report=engine_result.report(), _summary=engine_result)


class Solution:
    """One fit at a period and order, as the dialogue reports it.

    Attributes: ``period_h``, ``order``, ``T0`` (days), ``dsp``, ``pe``, ``coefficients`` (float32,
    the zero points then sine and cosine of each harmonic), ``zero_points``, ``sine``, ``cosine``,
    and for every observation (in the order of ``obs.t``): ``phase`` (cycles from T0, 0..1),
    ``model_mag``, ``residual`` (mag - model), ``normalised_residual`` (residual / err).
    ``report_lines`` is the solution report the dialogue shows; ``result_file_lines`` and
    ``summary_file_lines`` the records of its result file (``.CMP``) and summary file (``.FAZ``).
    """

    def __init__(self, observations, engine_fit):
        self.observations = observations
        self.period_h = engine_fit["period_h"]
        self.order = engine_fit["order"]
        self.T0 = engine_fit["T0"]
        self.status = engine_fit["status"]
        self.parameters = engine_fit["parameters"]
        self.degrees_of_freedom = engine_fit["degrees_of_freedom"]
        if self.status != 0:
            reason = ("the tables would not fit in the memory" if self.status == -1000 else
                      "more parameters than observations" if self.status == -2 else
                      "no parameter, or every column of the fit is zero" if self.status == -1 else
                      "the observations tell only %d of the %d parameters apart at this period"
                      % (self.status, self.parameters))
            raise ValueError("no fit at %.10g h, order %d: %s (status %d)" % (self.period_h, self.order, reason,
                                                                             self.status))
        self.dsp = float(engine_fit["dsp"])
        self.pe = float(engine_fit["pe"])
        self.coefficients = engine_fit["coefficients"]
        nlc = observations.light_curves
        self.zero_points = self.coefficients[:nlc]
        self.sine = self.coefficients[nlc::2]
        self.cosine = self.coefficients[nlc + 1::2]
        self.phase = engine_fit["phase"]
        self.model_mag = engine_fit["model_mag"]
        self.residual = engine_fit["residual"]
        self.normalised_residual = engine_fit["normalised_residual"]
        self.report_lines = list(engine_fit["report_records"])
        self.console_lines = list(engine_fit["console_records"])
        self.result_file_lines = list(engine_fit["result_records"])
        self.summary_file_lines = list(engine_fit["summary_records"])

    def model(self, phase, curve=None):
        """The model magnitude at ``phase`` (cycles from T0): the zero point of light curve
        ``curve`` (0-based; None: no zero point, the Fourier series alone) plus the series."""
        phase = np.atleast_1d(np.asarray(phase, dtype=np.float64))
        index = -1 if curve is None else int(curve)
        if index >= self.observations.light_curves or index < -1:
            raise ValueError("no light curve %d (there are %d)" % (index, self.observations.light_curves))
        values = _engine.model(self.coefficients, self.observations.light_curves, self.order, self.period_h,
                               phase.ravel(), index)
        return values.reshape(phase.shape)

    def write(self, name):
        """Writes the result file and the summary file as the dialogue names and writes them
        (``STARFIT``: STARFIT.CMP and STARFIT.FAZ; ``STARFIT.DAT``: STARFIT.DAT and STARFIT.FAZ;
        CR LF records), each under a temporary name renamed into place; an earlier file is kept
        as NAME~."""
        folder, _, file_name = name.rpartition("/")
        stem, dot, extension = file_name.rpartition(".")
        prefix = folder + "/" if folder else ""
        result = name if dot and extension else name + ".CMP"
        summary = prefix + (stem if dot and extension else file_name) + ".FAZ"
        for path, lines in ((result, self.result_file_lines), (summary, self.summary_file_lines)):
            temporary = "%s.tmp%d" % (path, os.getpid())
            with open(temporary, "x", newline="", encoding="ascii") as out:
                out.write("".join(line + "\r\n" for line in lines))
            if os.path.isfile(path) and not os.path.islink(path):
                os.replace(path, path + "~")
            os.replace(temporary, path)

    def __repr__(self):
        return "Solution(period_h=%.10g, order=%d, dsp=%.8g, pe=%.8g)" % (self.period_h, self.order, self.dsp,
                                                                         self.pe)


class Observations:
    """Photometric observations grouped into light curves, as lcfit holds them.

    ``Observations(t, mag, err, curve=None)``: times in days (full Julian dates are reduced by
    2400000 as lcimport does), magnitudes, uncertainties, and for each observation its light curve
    (any values: each distinct one is a light curve, in order of first appearance; None: one light
    curve). The values go through the same field roundings as an observation file (times to 5
    decimals, magnitudes and uncertainties to 3; an uncertainty of 0 or below becomes 0.010), and
    each light curve is put in time order: ``t``, ``mag``, ``err`` and ``curve`` give the values
    as fitted, and ``rounded`` is True to say so.
    """

    rounded = True

    def __init__(self, t, mag, err, curve=None, title="arrays"):
        t = np.asarray(t, dtype=np.float64)
        mag = np.asarray(mag, dtype=np.float64)
        err = np.asarray(err, dtype=np.float64)
        if curve is None:
            indices = np.zeros(t.shape, dtype=np.int64)
            labels = ["1"]
        else:
            curve = np.asarray(curve)
            if curve.ndim != 1:
                raise ValueError("curve must be one-dimensional")
            labels, indices = [], np.empty(curve.shape, dtype=np.int64)
            seen = {}
            for i, value in enumerate(curve.tolist()):
                key = value
                if key not in seen:
                    seen[key] = len(labels)
                    labels.append(str(value))
                indices[i] = seen[key]
        self._set = _engine.from_arrays(t, mag, err, indices, labels, str(title))
        self.name = str(title)
        self.source = None
        self._load_arrays()

    @classmethod
    def _from_engine(cls, engine_set, name, source):
        self = cls.__new__(cls)
        self._set = engine_set
        self.name = name
        self.source = source
        self._load_arrays()
        return self

    def _load_arrays(self):
        self.t, self.mag, self.err, self.curve = self._set.arrays()

    # --- what the set holds -------------------------------------------------------------------
    def __len__(self):
        return self._set.ntot

    @property
    def light_curves(self):
        return self._set.nlc

    @property
    def labels(self):
        return [label.strip() for label in self._set.labels]

    @property
    def T0(self):
        return self._set.T0

    @property
    def baseline_days(self):
        return self._set.baseline_days

    def __repr__(self):
        return "Observations(%d observations in %d light curves, %.6g days; values rounded to the file fields)" % (
            len(self), self.light_curves, self.baseline_days)

    # --- scans ------------------------------------------------------------------------------------
    def scan(self, periods, order=4, workers=0, return_status=False):
        """DSP and PE (float32 arrays) at every period (hours), the fits of lcscan and the dialogue.

        All fit workers (``workers=0``: LCFIT_THREADS or every CPU) run with the GIL released. A
        period whose fit cannot be made gives NaN; ``return_status=True`` adds the solver status
        of each (0: fitted)."""
        periods = np.asarray(periods, dtype=np.float64)
        flat = np.atleast_1d(periods).ravel()
        dsp, pe, status = _engine.scan(self._set, flat, int(order), int(workers))
        shape = periods.shape
        dsp, pe, status = dsp.reshape(shape), pe.reshape(shape), status.reshape(shape)
        return (dsp, pe, status) if return_status else (dsp, pe)

    def grid(self, order=4, pmin=None, pmax=None, oversample=10, step=None, max_trials=10_000_000):
        """lcscan's trial periods (hours) from ``pmin`` to ``pmax``: even in frequency with
        df = 1 / (oversample x order x baseline), or even in period with ``step`` (hours)."""
        if pmin is None or pmax is None:
            raise ValueError("grid needs pmin and pmax (hours)")
        return _engine.grid(self._set, int(order), float(pmin), float(pmax), float(oversample),
                            None if step is None else float(step), int(max_trials))

    def search(self, pmin, pmax, order=4, oversample=10, step=None, minima=10, refine=True, compare=True,
               zero_points="curves", night_gap=8.0, bootstrap=0, seed=1, workers=0, max_trials=10_000_000,
               exact_scan=False):
        """lcscan's whole search (grid, scan, minima refined with sigma and alias, settings lines,
        model comparison, bootstrap); periods in hours. ``to_dict()`` of the result is the
        document ``lcscan --json`` prints.

        The scan is screened (every trial in double precision, exact fits wherever a reported
        minimum could lie), with the results of exact fits at every trial to the bit;
        ``exact_scan=True`` fits every trial exactly, as ``lcscan --exact-scan``. ``scan()``
        always fits exactly."""
        engine_result = _engine.search(self._set, self.name, int(order), float(pmin), float(pmax), float(oversample),
                                       None if step is None else float(step), int(minima), bool(refine), bool(compare),
                                       str(zero_points), float(night_gap), int(bootstrap), int(seed), int(workers),
                                       int(max_trials), bool(exact_scan))
        return _search_result(engine_result)

    def fit(self, period, order=4):
        """The fit at ``period`` (hours) and ``order``: a Solution equal to the dialogue's solution
        report and result file for one fit at that period."""
        return Solution(self, _engine.fit(self._set, float(period), int(order)))

    # --- astropy's LombScargle shape, in cycles per day -----------------------------------------
    def autofrequency(self, order=4, minimum_frequency=None, maximum_frequency=None, oversample=10,
                      max_trials=10_000_000):
        """Trial frequencies (cycles per day) of lcscan's grid, lowest first. Without limits: from
        one cycle over the baseline to 24 cycles a day (1 h)."""
        fmin = minimum_frequency if minimum_frequency is not None else 1.0 / self.baseline_days
        fmax = maximum_frequency if maximum_frequency is not None else 24.0
        if not (fmin > 0 and fmax > fmin):
            raise ValueError("the frequencies must satisfy 0 < minimum_frequency < maximum_frequency")
        periods = self.grid(order=order, pmin=24.0 / fmax, pmax=24.0 / fmin, oversample=oversample,
                            max_trials=max_trials)
        return (24.0 / periods)[::-1]

    def power(self, frequency, order=4, workers=0):
        """1 - DSP^2 / DSP0^2 at each frequency (cycles per day): the fraction of the weighted
        scatter about the zero points alone that the Fourier series takes away (astropy's
        "standard" normalisation of the chi-square). NaN where no fit can be made."""
        frequency = np.asarray(frequency, dtype=np.float64)
        if np.any(~(frequency > 0)):
            raise ValueError("frequencies must be above 0")
        dsp, _ = self.scan(24.0 / frequency, order=order, workers=workers)
        n, zero_points = len(self), self.light_curves
        chi_square = dsp.astype(np.float64) ** 2 * (n - zero_points - 2 * int(order))
        return 1.0 - chi_square / self._zero_point_chi_square()

    def autopower(self, order=4, minimum_frequency=None, maximum_frequency=None, oversample=10, workers=0):
        """``(frequency, power)`` on autofrequency's grid, as astropy's ``autopower``."""
        frequency = self.autofrequency(order=order, minimum_frequency=minimum_frequency,
                                       maximum_frequency=maximum_frequency, oversample=oversample)
        return frequency, self.power(frequency, order=order, workers=workers)

    def _zero_point_chi_square(self):
        # Order 0: the zero points alone, the same fit at every period.
        dsp, _ = self.scan(np.array([24.0]), order=0, workers=1)
        return float(dsp[0]) ** 2 * (len(self) - self.light_curves)

    def model(self, t, frequency, order=4, curve=0):
        """The fitted model magnitude at times ``t`` (days, as ``obs.t``) for the fit at
        ``frequency`` (cycles per day): light curve ``curve``'s zero point plus the series."""
        if not float(frequency) > 0:
            raise ValueError("the frequency must be above 0 (cycles per day)")
        solution = self.fit(24.0 / float(frequency), order)
        t = np.asarray(t, dtype=np.float64)
        cycles = (t - self.T0) / (24.0 / float(frequency) / 24.0)
        return solution.model(cycles - np.floor(cycles), curve=curve)

    # --- pictures -------------------------------------------------------------------------------------
    def plot_periodogram(self, periods, dsp, ax=None, **kwargs):
        from . import plot
        return plot.periodogram(periods, dsp, ax=ax, **kwargs)

    def plot_phased(self, solution, ax=None, **kwargs):
        from . import plot
        return plot.phased(self, solution, ax=ax, **kwargs)
