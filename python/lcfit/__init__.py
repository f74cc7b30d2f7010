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
import warnings
from dataclasses import dataclass, field
from typing import List, Optional

import numpy as np

from . import _engine

__all__ = ["read_observations", "read_observation_text", "Observations", "SearchResult", "Minimum", "Comparison",
           "ModelFit", "Bootstrap", "Solution", "worker_count", "NotDeterminedWarning", "PrecisionWarning"]

__version__ = "1.0.0"

_IMPORT_OPTIONS = ("columns", "band", "group_by", "blocks", "time_offset", "night_gap", "error_floor", "skip_bad")


# --- the values a caller passes: astropy's Quantity and Time, whole numbers -----------------------
def _astropy_kind(value):
    """'quantity', 'time' or None, without importing astropy for plain numbers."""
    module = type(value).__module__ or ""
    if not module.startswith("astropy"):
        return None
    from astropy.time import Time
    from astropy.units import Quantity
    if isinstance(value, Time):
        return "time"
    if isinstance(value, Quantity):
        return "quantity"
    return None


def _in_unit(value, unit_name, what):
    """A Quantity converted to ``unit_name`` (an astropy unit: "day", "hour", "1/day", "mag"); a
    plain number or array as it is, in that unit already. A unit that does not convert raises."""
    kind = _astropy_kind(value)
    if kind is None:
        return value
    if kind == "time":
        raise TypeError("%s: a Time is a moment, not a %s; give a Quantity" % (what, unit_name))
    from astropy import units
    target = units.Unit(unit_name)
    try:
        return value.to_value(target, equivalencies=units.spectral() if unit_name == "1/day" else [])
    except units.UnitConversionError:
        raise ValueError("%s: %s does not convert to %s" % (what, value.unit, target)) from None


def _frequency_per_day(value, what):
    """Cycles per day, from a Quantity of frequency (1/d, Hz, ...) or a plain number."""
    kind = _astropy_kind(value)
    if kind == "quantity":
        from astropy import units
        try:
            return value.to_value(1 / units.day)
        except units.UnitConversionError:
            raise ValueError("%s: %s does not convert to cycles per day" % (what, value.unit)) from None
    return _in_unit(value, "1/day", what)


def _times_days(value, what="t"):
    """Times in days: a Time as its Julian date (in its own scale), a Quantity converted to days,
    plain numbers as they are (days)."""
    if _astropy_kind(value) == "time":
        return np.asarray(value.jd, dtype=np.float64)
    return np.asarray(_in_unit(value, "day", what), dtype=np.float64)


def _whole(value, what):
    """A whole number as an int; ``order=1.5`` raises rather than becoming 1."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s takes a whole number, not %r" % (what, value))
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise TypeError("%s takes a whole number, not %r" % (what, value)) from None
    if not number.is_integer():
        raise ValueError("%s takes a whole number, not %r" % (what, value))
    return int(number)


def _reduced_days(t):
    """Full Julian dates reduced by 2400000, as Observations and lcimport reduce them."""
    return np.where(t > 2400000.0, t - 2400000.0, t)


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
        elif name in ("time_offset", "night_gap"):
            value = repr(float(_in_unit(value, "day" if name == "time_offset" else "hour", name)))
        elif name == "error_floor":
            value = repr(float(_in_unit(value, "mag", name)))
        pairs.append((option, str(value)))
    return pairs


def read_observations(path, **import_options):
    """Observations from a file, read as lcscan reads it.

    ``path``: an lcfit observation file (``.V``, read by lcfit's own loader) or an observer's file
    (CSV or other delimited text, ALCDEF), read with lcimport's readers. ``import_options`` are
    lcimport's options: ``columns`` ("time,mag,err" names or 1-based numbers, or a list),
    ``band``, ``group_by``, ``blocks``, ``time_offset`` (days), ``night_gap`` (hours),
    ``error_floor`` (magnitudes: every positive uncertainty below it is raised to it; without it
    one below 0.0005, which the field would write as .000, is a bad line), ``skip_bad``.

    Raises OSError for a file that cannot be opened, ValueError for bad content (with the message
    lcscan gives: the file, the line and what is wrong).
    """
    path = os.fspath(path)
    if os.path.isdir(path):
        raise IsADirectoryError("%s: a folder, not an observation file" % path)
    engine_set = _engine.read_observations(path, _option_pairs(import_options))
    observations = Observations._from_engine(engine_set, _engine.stem(path), path)
    observations._import_options = dict(import_options)
    return observations


def read_observation_text(text, name, **import_options):
    """Observations from the text of an observer's file (CSV, ALCDEF); ``name`` names it in messages."""
    engine_set = _engine.read_observation_text(text, name, _option_pairs(import_options))
    return Observations._from_engine(engine_set, _engine.stem(name), name)


class NotDeterminedWarning(UserWarning):
    """Powers that are NaN because the data or the arithmetic cannot give them: constant
    magnitudes, or fits that 32-bit sums cannot determine (see docs/lcscan.md)."""


class PrecisionWarning(UserWarning):
    """32-bit DSPs of a scan over more observations than 32-bit sums fit well (16,384): they may
    be off by a per cent or more. ``fit()`` and ``search()`` check their fits in double
    precision; a scan's points are not checked."""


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
    amplitude_mag: Optional[float] = None
    amplitude_sigma_mag: Optional[float] = None
    epoch_min_jd: Optional[float] = None
    maxima_per_cycle: Optional[int] = None
    extra: dict = field(default_factory=dict, repr=False)
    status: str = "fitted"
    precision: str = "32-bit"
    precision_reason: Optional[str] = None
    settings_line_reproduces: bool = True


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
class Adopted:
    """The period the search adopts (hours) and why: ``relation`` is "P" (the best minimum), "2P"
    or "P/2"; ``reason`` names the tests made (the odd harmonics' F-test and BIC, with each set of
    zero points)."""
    period_h: float
    sigma_h: Optional[float]
    order: int
    reason: str
    relation: str
    double_peaked: bool
    dsp: Optional[float]
    settings_line: str
    amplitude_mag: Optional[float]
    amplitude_sigma_mag: Optional[float]
    epoch_min_jd: Optional[float]
    maxima_per_cycle: Optional[int]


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
    adopted: Optional[Adopted] = None
    period_tests: Optional[list] = None
    signals: Optional[list] = None
    signals_search: Optional[dict] = None
    window: Optional[dict] = None
    false_alarm_probability: Optional[dict] = None
    _document: dict = field(repr=False, default_factory=dict)
    _report: str = field(repr=False, default="")
    _summary: object = field(repr=False, default=None)

    @property
    def variability(self):
        """Whether the magnitudes vary beyond their uncertainties (see Observations.variability);
        when they do not, ``minima`` is empty."""
        return dict(self._document["variability"])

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
        """lcscan's --summary row for this object (a whole CSV line) up to its ``error`` column;
        a summary file adds the input's resolved ``path`` and the search ``options``."""
        return self._summary.summary_row(input_name)

    def __str__(self):
        return self._report


_MINIMUM_FIELDS = ("rank", "period_h", "frequency_per_day", "sigma_h", "dsp", "pe", "alias", "settings_line",
                   "scan_period_h", "scan_dsp", "status", "precision", "precision_reason", "settings_line_reproduces",
                   "amplitude_mag", "amplitude_sigma_mag", "epoch_min_jd", "maxima_per_cycle")


def _model_fit(entry):
    return ModelFit(**{name: entry[name] for name in ModelFit.__dataclass_fields__})


def _comparison(entry):
    if entry is None:
        return None
    return Comparison(period_h=entry["period_h"], orders=[_model_fit(e) for e in entry["orders"]],
                      groupings=[_model_fit(e) for e in entry["groupings"]],
                      supported_order=entry["supported_order"], supported_zero_points=entry["supported_zero_points"])


def _search_result(engine_result):
    # The engine's document as Python values (no JSON text between); every member taken by its
    # name, so that one the engine no longer writes is an error here, never a None.
    document = engine_result.document()
    minima = []
    for entry in document["minima"]:
        known = {name: entry[name] for name in _MINIMUM_FIELDS}
        minima.append(Minimum(**known, extra={k: v for k, v in entry.items() if k not in _MINIMUM_FIELDS}))
    return SearchResult(object=document["object"], observations=document["observations"],
                        light_curves=document["light_curves"], baseline_days=document["baseline_days"],
                        order=document["order"], degrees_of_freedom=document["degrees_of_freedom"],
                        zero_points=document["zero_points"], grid=document["grid"], minima=minima,
                        comparison=_comparison(document["comparison"]),
                        bootstrap=None if document["bootstrap"] is None else Bootstrap(**document["bootstrap"]),
                        adopted=None if document["adopted"] is None else Adopted(**document["adopted"]),
                        period_tests=document["period_tests"],
                        signals=document["signals"], signals_search=document["signals_search"],
                        window=document["window"],
                        false_alarm_probability=document["false_alarm_probability"],
                        _document=document, _report=engine_result.report(), _summary=engine_result)


class Solution:
    """One fit at a period and order, as the dialogue reports it.

    Attributes: ``period_h``, ``order``, ``T0`` (days), ``dsp``, ``pe``, ``coefficients`` (float32,
    the zero points then sine and cosine of each harmonic), ``zero_points``, ``sine``, ``cosine``,
    and for every observation (in the order of ``obs.t``): ``phase`` (cycles from T0, 0..1),
    ``model_mag``, ``residual`` (mag - model), ``normalised_residual`` (residual / err).
    ``report_lines`` is the solution report the dialogue shows; ``result_file_lines`` and
    ``summary_file_lines`` the records of its result file (``.CMP``) and summary file (``.FAZ``).
    ``precision`` is "32-bit", or "double" where the 32-bit fit disagreed with its double-precision
    evaluation beyond rounding (``precision_reason`` says by how much): then ``dsp``, ``pe``,
    ``coefficients`` (float64) and everything made from them are the double-precision fit's,
    which the dialogue does not reproduce. A fit the observations cannot determine raises
    ValueError ("not determined").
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
            reason = engine_fit["reason"]
            raise ValueError("no fit at %.10g h, order %d: %s (status %d)" % (self.period_h, self.order, reason,
                                                                             self.status))
        self.dsp = float(engine_fit["dsp"])
        self.pe = float(engine_fit["pe"])
        # "double": the 32-bit fit disagreed with its double-precision evaluation beyond what
        # rounding explains (precision_reason says by how much), and dsp, pe, coefficients and
        # everything made from them are the double-precision fit's; the dialogue, fitting in 32
        # bits at this period, does not reproduce them. A precision_reason with "32-bit" says why
        # no check was made (a design matrix too large for it).
        self.precision = engine_fit["precision"]
        self.precision_reason = engine_fit["precision_reason"] or None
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
        """Writes the result file and the summary file, named as the dialogue's menu names them.

        Parameters
        ----------
        name : str or path-like
            The answer the dialogue's menu would take, whole (not cut to the menu's 12
            characters). The first dot or blank after the last ``/`` is the extension point:
            at a dot the name is the result file as given, at a blank or the end ``.CMP`` is put
            there; the summary file is the result name with the three characters after the
            point replaced by ``FAZ`` (``STAR``: STAR.CMP and STAR.FAZ; ``STAR.DAT``: STAR.DAT
            and STAR.FAZ; ``A.B.C``: A.B.C and A.FAZ).

        Returns
        -------
        tuple of str
            The result file's name and the summary file's name.

        Raises
        ------
        ValueError
            With the dialogue's message, before anything is written: no name before the
            extension; both names one file (``OLD.FAZ``); either name, or the ``NAME~`` an
            existing file would be kept as, the observation file these observations were
            read from.
        OSError
            A file that cannot be written (a folder under the name, a full disk); both names
            and their ``NAME~`` are then as they were.

        Notes
        -----
        Each file is written as every lcfit command writes its output: under a hidden
        temporary name in the same folder, renamed into place once both are complete, an
        earlier entry under the name (a link itself, never its target) kept as ``NAME~``; a
        device or a pipe (or a link to one) is written into. CR LF ends every record.
        """
        source = self.observations.source
        in_use = [os.fspath(source)] if source is not None else []
        return _engine.write_solution(os.fspath(name), self.result_file_lines, self.summary_file_lines, in_use)

    def __repr__(self):
        return "Solution(period_h=%.10g, order=%d, dsp=%.8g, pe=%.8g)" % (self.period_h, self.order, self.dsp,
                                                                         self.pe)


class Observations:
    """Photometric observations grouped into light curves, as lcfit holds them.

    ``Observations(t, mag, err, curve=None, title="arrays", error_floor=None)``: times in days
    (an astropy ``Time``, in any format, as its Julian date in its own scale; a ``Quantity`` of
    time converted to days; full Julian dates are reduced by 2400000 as lcimport does),
    magnitudes and uncertainties (plain numbers, or Quantities in mag), and for each observation
    its light curve (any values but NaN: each distinct one is a light curve, in order of first
    appearance; None: one light curve). The values meet lcimport's rules: the fields' roundings
    (times to 5 decimals, magnitudes and uncertainties to 3), an uncertainty of 0 or below means
    none given (0.010 is fitted), and a positive one below 0.0005 is refused unless
    ``error_floor`` (as lcimport's --error-floor) raises it. Labels beyond the 12 columns of their
    field, and a title beyond 9, are cut with a warning. Each light curve is put in time order:
    ``t``, ``mag``, ``err`` and ``curve`` give the values as fitted, and ``rounded`` is True to say
    so.
    """

    rounded = True

    def __init__(self, t, mag, err, curve=None, title="arrays", error_floor=None):
        t = _times_days(t)
        mag = np.asarray(_in_unit(mag, "mag", "mag"), dtype=np.float64)
        err = np.asarray(_in_unit(err, "mag", "err"), dtype=np.float64)
        if error_floor is not None:
            error_floor = float(_in_unit(error_floor, "mag", "error_floor"))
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
                # NaN equals nothing, itself included: each would make a light curve of its own.
                if isinstance(value, float) and value != value:
                    raise ValueError("curve[%d] = nan: a light curve needs a value that equals itself" % i)
                key = value
                if key not in seen:
                    seen[key] = len(labels)
                    labels.append(str(value))
                indices[i] = seen[key]
        import warnings
        for label in labels:
            if len(label) > _engine.label_width:
                warnings.warn("light curve label %r is cut to the %d columns of its field: %r"
                              % (label, _engine.label_width, label[:_engine.label_width]), stacklevel=2)
        if len(str(title)) > _engine.title_width:
            warnings.warn("title %r is cut to the %d columns of its field: %r"
                          % (str(title), _engine.title_width, str(title)[:_engine.title_width]), stacklevel=2)
        self._set = _engine.from_arrays(t, mag, err, indices, labels, str(title), error_floor)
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

        All fit workers (``workers=0``: LCFIT_THREADS or every CPU; more are cut to that many)
        run with the GIL released. A
        period whose fit cannot be made gives NaN; ``return_status=True`` adds the solver status
        of each (0: fitted; k > 0: not determined, the observations tell only k of the parameters
        apart in 32-bit arithmetic; below 0: no fit)."""
        dsp, pe, status, _ = self._scan(periods, order, workers)
        return (dsp, pe, status) if return_status else (dsp, pe)

    def _scan(self, periods, order, workers):
        if len(self) > _engine.most_observations_fit_well:
            warnings.warn("%d observations, more than the %d that 32-bit sums fit well: the scan's DSPs may be off "
                          "by 1%% or more (fit() and search() report double-precision values where they are)"
                          % (len(self), _engine.most_observations_fit_well), PrecisionWarning, stacklevel=3)
        periods = np.asarray(_in_unit(periods, "hour", "periods"), dtype=np.float64)
        flat = np.atleast_1d(periods).ravel()
        dsp, pe, status, chi_square = _engine.scan(self._set, flat, _whole(order, "order"), _whole(workers, "workers"))
        shape = periods.shape
        return dsp.reshape(shape), pe.reshape(shape), status.reshape(shape), chi_square.reshape(shape)

    def variability(self):
        """Whether the magnitudes vary beyond their uncertainties: a dict of ``chi_square`` (about
        each light curve's weighted mean), ``degrees_of_freedom``, ``probability`` (of so large a
        chi-square for constant magnitudes), ``varies`` (probability below 0.001) and ``reason``
        (empty when they vary). Without variation no period is found and powers are NaN."""
        return dict(_engine.variability(self._set))

    def grid(self, order=4, pmin=None, pmax=None, oversample=10, step=None, max_trials=10_000_000):
        """lcscan's trial periods (hours) from ``pmin`` to ``pmax``: even in frequency with
        df = 1 / (oversample x order x baseline), or even in period with ``step`` (hours).
        Periods and the step may be Quantities of time."""
        if pmin is None or pmax is None:
            raise ValueError("grid needs pmin and pmax (hours)")
        return _engine.grid(self._set, _whole(order, "order"), float(_in_unit(pmin, "hour", "pmin")),
                            float(_in_unit(pmax, "hour", "pmax")), float(oversample),
                            None if step is None else float(_in_unit(step, "hour", "step")),
                            _whole(max_trials, "max_trials"))

    def search(self, pmin, pmax, order=4, oversample=10, step=None, minima=10, refine=True, compare=True,
               zero_points="curves", night_gap=8.0, bootstrap=0, seed=1, workers=0, max_trials=10_000_000,
               double_peaked=False, signals=0, window=False, exact_scan=False):
        """lcscan's whole search (grid, scan, minima refined with sigma and alias, settings lines,
        model comparison, bootstrap); periods in hours. ``to_dict()`` of the result is the
        document ``lcscan --json`` prints.

        ``result.adopted`` is the period the search adopts: 2P where the odd harmonics of 2P are
        significant (F-test below 0.001 and a lower BIC, with a zero point per night as well where
        the data have several nights), P/2 where those of the best minimum P are not, else P; with
        ``double_peaked`` (rotating asteroids, contact binaries) 2P where P's model has one maximum
        a cycle. Each minimum and the adopted period carry the model's peak-to-peak
        ``amplitude_mag``, its ``amplitude_sigma_mag`` and ``epoch_min_jd`` (time of minimum light).

        ``signals=N`` looks for up to N signals (the first the adopted period, each next the deepest
        minimum of the scan of what the earlier ones leave, the zero points refitted), kept while
        the signal-to-noise ratio is 4 or more, then fits them together with their periods:
        ``result.signals`` is a list of dicts (``period_h``, ``sigma_h``, ``order``,
        ``amplitude_mag``, ``amplitude_sigma_mag``, ``snr``, ``combination``, ...).

        ``window=True`` adds the spectral window on the same grid (``result.window``: its deepest
        dips; minima on them without another relation are labelled "window").
        ``result.false_alarm_probability`` holds the best minimum's ``analytic`` probability
        (Baluev's approximation for the order's harmonics) and the ``bootstrap``'s (or None).

        The scan is screened (every trial in double precision, exact fits wherever a reported
        minimum could lie), with the results of exact fits at every trial to the bit;
        ``exact_scan=True`` fits every trial exactly, as ``lcscan --exact-scan``. ``scan()``
        always fits exactly."""
        engine_result = _engine.search(self._set, self.name, _whole(order, "order"),
                                       float(_in_unit(pmin, "hour", "pmin")), float(_in_unit(pmax, "hour", "pmax")),
                                       float(oversample), None if step is None else float(_in_unit(step, "hour", "step")),
                                       _whole(minima, "minima"), bool(refine), bool(compare), str(zero_points),
                                       float(_in_unit(night_gap, "hour", "night_gap")), _whole(bootstrap, "bootstrap"),
                                       _whole(seed, "seed"), _whole(workers, "workers"),
                                       _whole(max_trials, "max_trials"), bool(double_peaked), _whole(signals, "signals"),
                                       bool(window), bool(exact_scan))
        return _search_result(engine_result)

    def fit(self, period, order=4):
        """The fit at ``period`` (hours) and ``order``: a Solution equal to the dialogue's solution
        report and result file for one fit at that period."""
        return Solution(self, _engine.fit(self._set, float(_in_unit(period, "hour", "period")),
                                          _whole(order, "order")))

    # --- astropy's LombScargle shape, in cycles per day -----------------------------------------
    def autofrequency(self, order=4, minimum_frequency=None, maximum_frequency=None, oversample=10,
                      max_trials=10_000_000):
        """Trial frequencies (cycles per day) of lcscan's grid, lowest first. Without limits: from
        one cycle over the baseline to 24 cycles a day (1 h).

        The grid is lcscan's, anchored at ``maximum_frequency`` (its shortest period, always the
        last frequency here) and stepped down by df = 1 / (oversample x order x baseline): the
        first frequency is the lowest step at or above ``minimum_frequency``, less than df above
        it, and equal to it only when the range is a whole number of steps (astropy anchors its
        grid at the minimum instead). Limits may be Quantities of frequency."""
        if minimum_frequency is None and not self.baseline_days > 0:
            raise ValueError("the observations span no time: give minimum_frequency (cycles per day)")
        fmin = (float(_frequency_per_day(minimum_frequency, "minimum_frequency")) if minimum_frequency is not None
                else 1.0 / self.baseline_days)
        fmax = float(_frequency_per_day(maximum_frequency, "maximum_frequency")) if maximum_frequency is not None else 24.0
        if not (fmin > 0 and fmax > fmin):
            raise ValueError("the frequencies must satisfy 0 < minimum_frequency < maximum_frequency")
        periods = self.grid(order=order, pmin=24.0 / fmax, pmax=24.0 / fmin, oversample=oversample,
                            max_trials=max_trials)
        return (24.0 / periods)[::-1]

    def power(self, frequency, order=4, workers=0):
        """1 - chi^2 / chi0^2 at each frequency (cycles per day): the fraction of the weighted
        scatter about the zero points alone that the Fourier series takes away (astropy's
        "standard" normalisation of the chi-square; 1 for a fit through every point, as three
        points at order 1). NaN where no fit can be made, where 32-bit arithmetic cannot determine
        the fit, and everywhere when the magnitudes do not vary beyond their uncertainties (see
        ``variability()``); a NotDeterminedWarning then says why."""
        frequency = np.asarray(_frequency_per_day(frequency, "frequency"), dtype=np.float64)
        bad = np.flatnonzero(~((frequency > 0) & np.isfinite(frequency)).ravel())
        if bad.size:
            raise ValueError("frequency[%d] = %r: a frequency must be above 0 and finite (cycles per day)"
                             % (bad[0], float(frequency.ravel()[bad[0]])))
        variability = self.variability()
        if not variability["varies"]:
            warnings.warn("power is NaN: " + variability["reason"], NotDeterminedWarning, stacklevel=2)
            return np.full(frequency.shape, np.nan)
        _, _, status, chi_square = self._scan(24.0 / frequency, order, workers)
        undetermined = int(np.count_nonzero(status > 0))
        if undetermined:
            warnings.warn("power is NaN at %d of %d frequencies: the observations do not determine the fit there in "
                          "32-bit arithmetic (rank-deficient, or condition above 4096)" % (undetermined, status.size),
                          NotDeterminedWarning, stacklevel=2)
        return 1.0 - chi_square.astype(np.float64) / self._zero_point_chi_square()

    def autopower(self, order=4, minimum_frequency=None, maximum_frequency=None, oversample=10, workers=0):
        """``(frequency, power)`` on autofrequency's grid, as astropy's ``autopower``."""
        frequency = self.autofrequency(order=order, minimum_frequency=minimum_frequency,
                                       maximum_frequency=maximum_frequency, oversample=oversample)
        return frequency, self.power(frequency, order=order, workers=workers)

    def _zero_point_chi_square(self):
        # Order 0: the zero points alone, the same fit at every period.
        return float(self._scan(np.array([24.0]), 0, 1)[3][0])

    def model(self, t, frequency, order=4, curve=0):
        """The fitted model magnitude at times ``t`` (days as ``Observations`` takes them: full
        Julian dates reduced by 2400000, a Time or a Quantity) for the fit at ``frequency`` (cycles
        per day): light curve ``curve``'s zero point plus the series."""
        frequency = float(_frequency_per_day(frequency, "frequency"))
        if not (frequency > 0 and np.isfinite(frequency)):
            raise ValueError("the frequency must be above 0 and finite (cycles per day), not %r" % frequency)
        solution = self.fit(24.0 / frequency, order)
        t = _reduced_days(_times_days(t))
        cycles = (t - self.T0) / (24.0 / frequency / 24.0)
        return solution.model(cycles - np.floor(cycles), curve=curve)

    # --- pictures -------------------------------------------------------------------------------------
    def plot_periodogram(self, periods, dsp, ax=None, **kwargs):
        from . import plot
        return plot.periodogram(periods, dsp, ax=ax, **kwargs)

    def plot_phased(self, solution, ax=None, **kwargs):
        from . import plot
        return plot.phased(self, solution, ax=ax, **kwargs)

    def explore(self, *arguments, port=0, browser=True, block=True):
        """lcscan's search of these observations in the browser (lcexplore): ``arguments`` are
        lcscan's options ("--periods", "2:20", ...). Prints the address; serves until Ctrl-C, or
        with ``block=False`` returns the server (``url``, ``close()``)."""
        from .explore import explore
        return explore(self, *arguments, port=port, browser=browser, block=block)
