"""lcfit: exact period analysis of variable stars and rotating asteroids.

The same fit engine and period search as the ``lcfit`` dialogue and the ``lcscan`` command: a
zero point per light curve plus a Fourier series, fitted by weighted least squares in 32-bit
reals, so that a DSP or PE here is bit for bit the one the commands give.

    import lcfit
    obs = lcfit.read_observations("star.csv", columns="jd,mag,err", order=4)
    periods = obs.grid(2, 20)                 # trial periods, hours
    scan = obs.scan(periods)                  # scan.dsp, scan.pe, scan.status
    result = obs.search(2, 20)
    best = obs.fit(result.best.period_h)

The observations hold the order of the Fourier series (``obs.order``); every call takes the
trial periods (or their range, or the frequencies) first and positionally, and the order, where a
call names another, and every other option by keyword. The shape follows astropy's
``LombScargle``: ``autofrequency()``, ``power(frequency)`` and ``model(t, frequency)`` work in
cycles per day; the rest of the API in hours, as the commands do.
"""

import enum
import functools
import json
import os
import warnings
from dataclasses import dataclass, field
from typing import List, Optional

import numpy as np

from . import _engine

__all__ = ["read_observations", "read_observation_text", "Observations", "ScanResult", "FitStatus", "SearchResult",
           "Minimum", "Comparison", "ModelFit", "Adopted", "Bootstrap", "Solution", "worker_count",
           "NotDeterminedWarning", "PrecisionWarning"]

__version__ = "1.0.0"

# The commands' reading options (--columns ... --error-floor, --skip-bad) as keywords, '-' as '_':
# the engine's table, which also checks their values.
_IMPORT_OPTIONS = tuple(_engine.reading_keywords)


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


# The unit of each reading option that takes a quantity.
_READING_UNITS = {"time_offset": "day", "night_gap": "hour", "error_floor": "mag"}


def _option_pairs(options):
    """The keywords of read_observations as (option, text) pairs, the option as on a command line
    without its "--" ("error-floor"); the engine checks each value against the commands' table
    and names the keyword in its ValueError."""
    pairs = []
    for name, value in options.items():
        if name not in _IMPORT_OPTIONS:
            raise TypeError("unexpected keyword argument %r: the reading options are %s"
                            % (name, ", ".join(_IMPORT_OPTIONS)))
        option = name.replace("_", "-")
        if name == "skip_bad":
            if value:
                pairs.append((option, ""))
            continue
        if isinstance(value, (list, tuple)):
            value = ",".join(str(v) for v in value)
        elif name in _READING_UNITS:
            value = _in_unit(value, _READING_UNITS[name], name)
            try:
                value = repr(float(value))
            except (TypeError, ValueError):
                pass  # the text as given: the engine's message quotes it
        pairs.append((option, str(value)))
    return pairs


def read_observations(path, *, order=4, **import_options):
    """Read the observations of one object from a file, as lcscan reads it.

    Parameters
    ----------
    path : str or path-like
        An lcfit observation file (``.V``, read by lcfit's own loader) or an observer's file
        (CSV or other delimited text, ALCDEF), read with lcimport's readers.
    order : int, optional
        The order of the Fourier series the observations' fits use (default 4); see
        `Observations.order`.
    **import_options
        lcimport's options: ``columns`` ("time,mag,err" names or 1-based numbers, or a list),
        ``band``, ``group_by``, ``blocks``, ``time_offset`` (days), ``night_gap`` (hours),
        ``error_floor`` (magnitudes: every positive uncertainty below it is raised to it;
        without it one below 0.0005, which the field would write as .000, is a bad line),
        ``skip_bad`` (bool).

    Returns
    -------
    Observations
        The observations as fitted: times in days (full Julian dates less 2400000),
        magnitudes and uncertainties in magnitudes.

    Raises
    ------
    OSError
        A file that cannot be opened (`IsADirectoryError` for a folder).
    ValueError
        Bad content, with the message lcscan gives: the file, the line and what is wrong.
    TypeError
        An unknown import option.
    """
    path = os.fspath(path)
    if os.path.isdir(path):
        raise IsADirectoryError("%s: a folder, not an observation file" % path)
    engine_set = _engine.read_observations(path, _option_pairs(import_options))
    observations = Observations._from_engine(engine_set, _engine.stem(path), path, order)
    observations._import_options = dict(import_options)
    return observations


def read_observation_text(text, name, *, order=4, **import_options):
    """Read the observations of one object from the text of an observer's file.

    Parameters
    ----------
    text : str
        The whole text of a CSV (or other delimited) or ALCDEF file.
    name : str
        The name the text goes by in messages; its stem names the object.
    order : int, optional
        The order of the Fourier series the observations' fits use (default 4).
    **import_options
        lcimport's options, as `read_observations` takes them.

    Returns
    -------
    Observations
        The observations as fitted.

    Raises
    ------
    ValueError
        Bad content, with the message lcscan gives (``name``, the line, what is wrong).
    TypeError
        An unknown import option.
    """
    engine_set = _engine.read_observation_text(text, name, _option_pairs(import_options))
    return Observations._from_engine(engine_set, _engine.stem(name), name, order)


class NotDeterminedWarning(UserWarning):
    """Powers that are NaN because the data or the arithmetic cannot give them.

    Issued by `Observations.power` and `Observations.autopower` for constant magnitudes (no
    variation beyond the uncertainties) and for fits that 32-bit sums cannot determine (see
    docs/lcscan.md, "Fits that have no answer").
    """


class PrecisionWarning(UserWarning):
    """32-bit DSPs of a scan over more observations than 32-bit sums fit well (16,384).

    They may be off by a per cent or more. `Observations.fit` and `Observations.search` check
    their fits in double precision; the points of `Observations.scan` are not checked.
    """


class FitStatus(enum.IntEnum):
    """What one fit gives: a DSP and PE, nothing the observations determine, or no fit.

    The words are those of lcscan's scan table (``status``: ``fitted``, ``not determined``,
    ``no fit``). A status array (`ScanResult.status`) holds these values as integers; compare it
    with the members, e.g. ``scan.dsp[scan.status == lcfit.FitStatus.FITTED]``.

    Attributes
    ----------
    FITTED : int
        0: a DSP and PE.
    NOT_DETERMINED : int
        1: the observations tell fewer than all of the fit's parameters apart at this period in
        32-bit arithmetic (rank-deficient, or condition above 4096); DSP and PE are NaN, and
        `ScanResult.rank` says how many they tell apart.
    NO_FIT : int
        2: no fit was made: more parameters than observations, every column of the fit zero, or
        tables too large for the memory; DSP and PE are NaN.
    """

    FITTED = 0
    NOT_DETERMINED = 1
    NO_FIT = 2

    @property
    def words(self):
        """The status as lcscan's scan table writes it.

        Returns
        -------
        str
            ``"fitted"``, ``"not determined"`` or ``"no fit"``.
        """
        return self.name.lower().replace("_", " ")


def _fit_statuses(solver_status):
    """FitStatus values from the engine's solver statuses: 0 fitted, the rank k > 0 where the
    fit is not determined, below 0 (-1 no parameter or zero columns, -2 too few observations,
    -1000 tables too large) no fit."""
    solver_status = np.asarray(solver_status)
    return np.where(solver_status == 0, FitStatus.FITTED,
                    np.where(solver_status > 0, FitStatus.NOT_DETERMINED, FitStatus.NO_FIT)).astype(np.int32)


@dataclass(frozen=True, eq=False)
class ScanResult:
    """The fits of `Observations.scan`, one at each trial period.

    Unpacks as ``dsp, pe = obs.scan(periods)`` (a pair, as scipy.stats' results carry further
    attributes beside the values they unpack to); ``status`` and ``rank`` are read by name.

    Attributes
    ----------
    periods : numpy.ndarray of float64
        The trial periods in hours, in the shape given.
    dsp : numpy.ndarray of float32
        The DSP (scatter per degree of freedom, magnitudes over the uncertainties) at each
        period: lcscan's table and the dialogue's value to the bit; NaN where ``status`` is not
        `FitStatus.FITTED`.
    pe : numpy.ndarray of float32
        The PE at each period: the uncertainty of the weighted mean, 1 / sqrt(sum 1/err^2), in
        magnitudes, scaled by the DSP; NaN where ``dsp`` is.
    status : numpy.ndarray of int32
        The `FitStatus` of each fit (compare with its members).
    rank : numpy.ndarray of int32
        The number of the fit's parameters (light curves + 2 x order) the observations tell
        apart at each period in 32-bit arithmetic: all of them where ``status`` is FITTED, fewer
        where NOT_DETERMINED, 0 where NO_FIT (no fit was tried).
    """

    periods: np.ndarray
    dsp: np.ndarray
    pe: np.ndarray
    status: np.ndarray
    rank: np.ndarray

    def __iter__(self):
        return iter((self.dsp, self.pe))

    def __len__(self):
        return 2

    def __getitem__(self, index):
        return (self.dsp, self.pe)[index]

    def __repr__(self):
        fitted = int(np.count_nonzero(self.status == FitStatus.FITTED))
        return "ScanResult(%d periods, %d fitted)" % (self.status.size, fitted)


def worker_count():
    """The number of fit workers a scan uses by default.

    Returns
    -------
    int
        ``LCFIT_THREADS`` where it is set, else the CPUs this process may use.
    """
    return _engine.worker_count()


@dataclass
class Minimum:
    """One minimum of a search, best first (lcscan's minima table and its JSON ``minima``).

    Attributes
    ----------
    rank : int
        1 for the deepest minimum, then 2, 3, ...
    period_h : float
        The refined period in hours, as the settings line types it.
    frequency_per_day : float
        24 / ``period_h``, cycles per day.
    sigma_h : float or None
        The 1-sigma period uncertainty in hours (None where the minimum is not refined).
    dsp, pe : float or None
        The fit at ``period_h`` (PE in magnitudes).
    alias : str
        The relation to the best minimum: ``"2P"``, ``"P/2"``, ``"1-day +1"``, ``"window"``,
        ``"-"`` for none, ...
    settings_line : str
        The dialogue's settings line for one fit at ``period_h``.
    scan_period_h, scan_dsp : float
        The grid's trial (hours) at the bottom of the dip, and its DSP.
    amplitude_mag, amplitude_sigma_mag : float or None
        The model's peak-to-peak amplitude and its uncertainty, magnitudes.
    epoch_min_jd : float or None
        A time of minimum light, Julian date.
    maxima_per_cycle : int or None
        The maxima of the model in one cycle.
    extra : dict
        The JSON members of the minimum this type has no field for.
    status : str
        ``"fitted"``, ``"not determined"`` or ``"no fit"`` (`FitStatus.words`).
    precision : str
        ``"32-bit"``, or ``"double"`` where the 32-bit fit disagreed with its double-precision
        evaluation and the double-precision values are reported.
    precision_reason : str or None
        Why the precision is ``"double"`` (None for 32-bit).
    settings_line_reproduces : bool
        Whether the settings line gives back ``dsp`` and ``pe`` in the dialogue.
    """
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
    """One model of the comparison at the best period (a row of lcscan's comparison table).

    Attributes
    ----------
    order : int
        The order of the Fourier series.
    zero_points : str
        ``"one"``, ``"curves"`` or ``"nights"``.
    zero_point_count : int
        The zero points that grouping gives.
    parameters : int
        Zero points + 2 x order.
    degrees_of_freedom : int
        Observations less parameters.
    fitted : bool
        Whether the model could be fitted.
    dsp : float or None
        Its DSP.
    chi_square : float or None
        Its weighted chi-square.
    bic : float or None
        Its Bayesian information criterion.
    f_test_probability : float or None
        The F-test probability against the simpler model before it (None for the first).
    """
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
    """The model comparison at the best period: orders, then zero-point groupings.

    Attributes
    ----------
    period_h : float
        The period compared at, hours.
    orders : list of ModelFit
        The orders from the search's order - 2 to + 2 (at least 1), zero points as searched.
    groupings : list of ModelFit
        One zero point, one per light curve, one per night, at the search's order.
    supported_order : int
        The highest order the F-test and BIC support.
    supported_zero_points : str
        The grouping they support.
    """
    period_h: float
    orders: List[ModelFit]
    groupings: List[ModelFit]
    supported_order: int
    supported_zero_points: str


@dataclass
class Adopted:
    """The period the search adopts, and why.

    Attributes
    ----------
    period_h, sigma_h : float
        The adopted period and its 1-sigma uncertainty, hours (sigma None where unknown).
    order : int
        The order of its model.
    reason : str
        The tests made (the odd harmonics' F-test and BIC, with each set of zero points).
    relation : str
        ``"P"`` (the best minimum), ``"2P"`` or ``"P/2"``.
    double_peaked : bool
        Whether the search was asked for a double-peaked light curve.
    dsp : float or None
        The fit at ``period_h``.
    settings_line : str
        The dialogue's settings line for it.
    amplitude_mag, amplitude_sigma_mag : float or None
        Peak-to-peak amplitude and its uncertainty, magnitudes.
    epoch_min_jd : float or None
        A time of minimum light, Julian date.
    maxima_per_cycle : int or None
        The maxima of the model in one cycle.
    """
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
    """The bootstrap's false alarm probability of the best minimum.

    Attributes
    ----------
    scans : int
        Scans of resampled magnitudes made.
    as_deep : int
        Those whose lowest DSP reached the best minimum's (each relative to its own scatter).
    false_alarm_probability : float
        ``as_deep / scans``.
    """
    scans: int
    as_deep: int
    false_alarm_probability: float


@dataclass
class SearchResult:
    """lcscan's result for one object, from `Observations.search`.

    ``str(result)`` is the table lcscan prints, ``result.to_dict()`` the document of
    ``lcscan --json``.

    Attributes
    ----------
    object : str
        The object's name.
    observations, light_curves : int
        The observations and light curves fitted.
    baseline_days : float
        First to last observation, days.
    order : int
        The order searched with.
    degrees_of_freedom : int
        Observations less parameters.
    zero_points : str
        ``"one"``, ``"curves"`` or ``"nights"``.
    grid : dict
        The grid: ``spacing``, ``trials``, ``scanned``, ``failed``, ``not_determined``,
        ``complete``, the range (hours) and step.
    minima : list of Minimum
        The deepest minima, best first (empty when the magnitudes do not vary).
    comparison : Comparison or None
        The model comparison at the best period (None without it).
    bootstrap : Bootstrap or None
        The bootstrap (None without it).
    adopted : Adopted or None
        The period the search adopts.
    period_tests : list of dict or None
        The nested comparisons behind ``adopted``.
    signals : list of dict or None
        The signals found with ``signals=N`` (``period_h``, ``sigma_h``, ``order``,
        ``amplitude_mag``, ``amplitude_sigma_mag``, ``snr``, ``combination``, ...).
    signals_search : dict or None
        How the signal search ended.
    window : dict or None
        The spectral window with ``window=True`` (``period_h``, ``peaks``).
    false_alarm_probability : dict or None
        The best minimum's ``analytic`` (Baluev) and ``bootstrap`` probabilities.
    """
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
        """Whether the magnitudes vary beyond their uncertainties.

        Returns
        -------
        dict
            As `Observations.variability` gives it; when they do not vary, ``minima`` is empty.
        """
        return dict(self._document["variability"])

    @property
    def best(self):
        """The deepest minimum.

        Returns
        -------
        Minimum or None
            ``minima[0]``, or None when the scan found none.
        """
        return self.minima[0] if self.minima else None

    def to_dict(self):
        """The document ``lcscan --json`` prints for this object.

        Returns
        -------
        dict
            A copy: periods in hours, frequencies in cycles per day, times as Julian dates.
        """
        return json.loads(json.dumps(self._document))

    def to_json(self):
        """The document ``lcscan --json`` prints for this object, as JSON text.

        Returns
        -------
        str
            One JSON document.
        """
        return json.dumps(self._document)

    def report(self):
        """The table lcscan prints.

        Returns
        -------
        str
            lcscan's readable report, the same as ``str(result)``.
        """
        return self._report

    def summary_row(self, input_name):
        """lcscan's ``--summary`` row for this object, up to its ``error`` column.

        Parameters
        ----------
        input_name : str
            The input as the row names it.

        Returns
        -------
        str
            A whole CSV line; a summary file adds the input's resolved ``path`` and the search
            ``options``.
        """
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
    """One fit at a period and order, as the dialogue reports it; made by `Observations.fit`.

    Parameters
    ----------
    observations : Observations
        The observations fitted.
    engine_fit : dict
        The engine's fit at one period (`Observations.fit` passes it).

    Attributes
    ----------
    observations : Observations
        The observations fitted.
    period_h : float
        The period, hours.
    order : int
        The order of the Fourier series.
    T0 : float
        The epoch of phase 0, days (Julian date less 2400000, as ``obs.t``).
    status : FitStatus
        Always `FitStatus.FITTED`: a fit that cannot be made raises ValueError instead.
    parameters, degrees_of_freedom : int
        Zero points + 2 x order; observations less parameters.
    dsp : float
        The DSP (scatter per degree of freedom).
    pe : float
        The PE, magnitudes.
    precision : str
        ``"32-bit"``, or ``"double"`` where the 32-bit fit disagreed with its double-precision
        evaluation beyond rounding: then ``dsp``, ``pe``, ``coefficients`` (float64) and
        everything made from them are the double-precision fit's, which the dialogue does not
        reproduce.
    precision_reason : str or None
        Why (None for a 32-bit fit checked in double precision).
    coefficients : numpy.ndarray
        float32 (float64 for a double-precision fit): the zero points, then the sine and cosine
        of each harmonic, magnitudes.
    zero_points : numpy.ndarray
        One per light curve, magnitudes.
    sine, cosine : numpy.ndarray
        The amplitudes of each harmonic, magnitudes.
    phase : numpy.ndarray
        For every observation (in the order of ``obs.t``): cycles from T0, 0 to 1.
    model_mag, residual, normalised_residual : numpy.ndarray
        For every observation: the model, mag - model (magnitudes), and residual / err.
    report_lines, console_lines : list of str
        The solution report the dialogue shows, and its console lines.
    result_file_lines, summary_file_lines : list of str
        The records of the dialogue's result file (``.CMP``) and summary file (``.FAZ``).

    Raises
    ------
    ValueError
        A fit the observations cannot determine, or no fit ("no fit at ... h, order ...").
    """

    def __init__(self, observations, engine_fit):
        self.observations = observations
        self.period_h = engine_fit["period_h"]
        self.order = engine_fit["order"]
        self.T0 = engine_fit["T0"]
        self.status = FitStatus(int(_fit_statuses(engine_fit["status"])))
        self.parameters = engine_fit["parameters"]
        self.degrees_of_freedom = engine_fit["degrees_of_freedom"]
        if self.status != FitStatus.FITTED:
            reason = engine_fit["reason"]
            raise ValueError("no fit at %.10g h, order %d: %s (%s)" % (self.period_h, self.order, reason,
                                                                      self.status.words))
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
        """The model magnitude at each phase.

        Parameters
        ----------
        phase : float or array-like
            Cycles from T0 (any real number; the model repeats each cycle).
        curve : int or None, optional
            The light curve (0-based) whose zero point is added; None (the default): the
            Fourier series alone, about 0.

        Returns
        -------
        numpy.ndarray
            Magnitudes, in the shape of ``phase`` (at least one-dimensional).

        Raises
        ------
        ValueError
            No light curve ``curve``.
        """
        phase = np.atleast_1d(np.asarray(phase, dtype=np.float64))
        index = -1 if curve is None else int(curve)
        if index >= self.observations.light_curves or index < -1:
            raise ValueError("no light curve %d (there are %d)" % (index, self.observations.light_curves))
        values = _engine.model(self.coefficients, self.observations.light_curves, self.order, self.period_h,
                               phase.ravel(), index)
        return values.reshape(phase.shape)

    def write(self, name):
        """Write the result file and the summary file, named as the dialogue's menu names them.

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


def _call_form(name, positional, removed=None):
    """Refuses the call forms a method no longer takes with a TypeError that names the one it
    takes: more arguments by position than the names in ``positional`` (the order and every
    option are keywords, so that an order given by position in an older form cannot land in
    another parameter), or a keyword of ``removed`` (a dict of keyword: what to do instead)."""
    def decorate(method):
        @functools.wraps(method)
        def checked(self, *arguments, **keywords):
            if len(arguments) > len(positional):
                raise TypeError("%s() takes %s by position and the order and every other option by keyword, e.g. "
                                "%s(%s) (without order=, the observations' own order)"
                                % (name, ", ".join(positional) or "nothing", name,
                                   ", ".join(list(positional) + ["order=4"])))
            for keyword, instead in (removed or {}).items():
                if keyword in keywords:
                    raise TypeError("%s() takes no %s: %s" % (name, keyword, instead))
            return method(self, *arguments, **keywords)
        return checked
    return decorate


class Observations:
    """Photometric observations of one object, grouped into light curves, as lcfit holds them.

    The values meet lcimport's rules: the fields' roundings (times to 5 decimals, magnitudes and
    uncertainties to 3), an uncertainty of 0 or below means none given (0.010 is fitted), and a
    positive one below 0.0005 is refused unless ``error_floor`` (as lcimport's
    ``--error-floor``) raises it. Labels beyond the 12 columns of their field, and a title beyond
    9, are cut with a warning. Each light curve is put in time order: ``t``, ``mag``, ``err`` and
    ``curve`` give the values as fitted, and ``rounded`` is True to say so.

    Parameters
    ----------
    t : array-like, `~astropy.time.Time` or `~astropy.units.Quantity`
        Times of observation in days: plain numbers are Julian dates (full ones are reduced by
        2400000 as lcimport does), a Time in any format is taken as its Julian date in its own
        scale, a Quantity of time is converted to days.
    mag : array-like or `~astropy.units.Quantity`
        Magnitudes.
    err : array-like or `~astropy.units.Quantity`
        Uncertainties of the magnitudes, magnitudes.
    curve : array-like, optional
        For each observation its light curve: any values but NaN; each distinct one is a light
        curve, in order of first appearance. None (the default): one light curve.
    title : str, optional
        The object's name in reports (default ``"arrays"``).
    error_floor : float or `~astropy.units.Quantity`, optional
        Magnitudes: every positive uncertainty below it is raised to it.
    order : int, optional
        The order of the Fourier series every fit, scan and search uses unless a call names
        another (default 4); see `order`.

    Attributes
    ----------
    t : numpy.ndarray
        The times fitted, days (Julian date less 2400000).
    mag, err : numpy.ndarray
        The magnitudes and uncertainties fitted, magnitudes.
    curve : numpy.ndarray of int
        Each observation's light curve, 0-based (an index into ``labels``).
    name : str
        The object's name.
    source : str or None
        The file the observations were read from (None for arrays).
    rounded : bool
        True: the values are those of the observation file's fields.

    Raises
    ------
    ValueError
        A value that is not a finite number, arrays of different lengths, a NaN light curve.

    Examples
    --------
    >>> obs = lcfit.Observations(t, mag, err, order=3)          # doctest: +SKIP
    >>> scan = obs.scan(obs.grid(2, 20))                         # doctest: +SKIP
    >>> scan.dsp[scan.status == lcfit.FitStatus.FITTED].min()    # doctest: +SKIP
    """

    rounded = True

    def __init__(self, t, mag, err, curve=None, title="arrays", error_floor=None, *, order=4):
        t = _times_days(t)
        mag = np.asarray(_in_unit(mag, "mag", "mag"), dtype=np.float64)
        err = np.asarray(_in_unit(err, "mag", "err"), dtype=np.float64)
        if error_floor is not None:
            error_floor = float(_in_unit(error_floor, "mag", "error_floor"))
        self.order = order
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
    def _from_engine(cls, engine_set, name, source, order=4):
        self = cls.__new__(cls)
        self._set = engine_set
        self.name = name
        self.source = source
        self.order = order
        self._load_arrays()
        return self

    def _load_arrays(self):
        self.t, self.mag, self.err, self.curve = self._set.arrays()

    # --- what the set holds -------------------------------------------------------------------
    def __len__(self):
        return self._set.ntot

    @property
    def order(self):
        """The order of the Fourier series the fits use unless a call names another.

        A fit has a zero point per light curve plus the sine and cosine of each harmonic up to
        the order. Set it once (``Observations(..., order=3)``, ``read_observations(...,
        order=3)`` or ``obs.order = 3``); ``scan``, ``grid``, ``search``, ``fit``, ``power``,
        ``autofrequency``, ``autopower`` and ``model`` use it, and take ``order=`` to use
        another for one call. Values beyond what the observations allow are refused where a fit
        is made (ValueError).

        Returns
        -------
        int
            The order (default 4).
        """
        return self._order

    @order.setter
    def order(self, value):
        self._order = _whole(value, "order")

    def _order_of(self, order):
        return self._order if order is None else _whole(order, "order")

    @property
    def light_curves(self):
        """The number of light curves.

        Returns
        -------
        int
            Each has a zero point of its own in every fit.
        """
        return self._set.nlc

    @property
    def labels(self):
        """The light curves' labels, in the order of their indices in ``curve``.

        Returns
        -------
        list of str
            One label a light curve (blanks at the ends removed).
        """
        return [label.strip() for label in self._set.labels]

    @property
    def T0(self):
        """The epoch of phase 0 of every fit.

        Returns
        -------
        float
            Days (Julian date less 2400000): the observations' weighted mean time, at a half day.
        """
        return self._set.T0

    @property
    def baseline_days(self):
        """The time from the first observation to the last.

        Returns
        -------
        float
            Days.
        """
        return self._set.baseline_days

    def __repr__(self):
        return ("Observations(%d observations in %d light curves, %.6g days, order %d; values rounded to the file "
                "fields)" % (len(self), self.light_curves, self.baseline_days, self.order))

    # --- scans ------------------------------------------------------------------------------------
    @_call_form("scan", ("periods",), {"return_status": "the result always has .status (result.dsp, result.pe, "
                                                      "result.status; dsp, pe = result unpacks the first two)"})
    def scan(self, periods, *, order=None, workers=0):
        """The exact fit at every trial period: DSP, PE and status, as lcscan and the dialogue fit.

        Every period is fitted exactly (no screen, unlike `search`). The fit workers run with
        the GIL released; Ctrl-C ends the scan with KeyboardInterrupt.

        Parameters
        ----------
        periods : float, array-like or `~astropy.units.Quantity`
            Trial periods in hours (a Quantity of time is converted), any shape.
        order : int, optional
            The order of the Fourier series (default: `order`).
        workers : int, optional
            Fit workers: 0 (the default) is `worker_count` (``LCFIT_THREADS`` or every CPU);
            more than that are cut to that many.

        Returns
        -------
        ScanResult
            ``dsp`` and ``pe`` (float32, NaN where no fit is determined), ``status``
            (`FitStatus` values) and ``rank``, in the shape of ``periods``; ``dsp, pe =
            obs.scan(periods)`` unpacks the first two.

        Raises
        ------
        ValueError
            A period that is not above 0 and finite; an order below 0 or beyond what the
            observations allow ("6 observations are too few for 1 zero points and order 3").

        Warns
        -----
        PrecisionWarning
            More observations than 32-bit sums fit well (16,384).

        See Also
        --------
        grid : lcscan's trial periods.
        power : The same fits as astropy's normalised power, by frequency.
        """
        order = self._order_of(order)
        periods = np.asarray(_in_unit(periods, "hour", "periods"), dtype=np.float64)
        dsp, pe, solver_status, _ = self._scan(periods, order, workers)
        status = _fit_statuses(solver_status)
        parameters = self.light_curves + 2 * order
        rank = np.where(status == FitStatus.FITTED, parameters,
                        np.where(status == FitStatus.NOT_DETERMINED, solver_status, 0)).astype(np.int32)
        return ScanResult(periods=periods, dsp=dsp, pe=pe, status=status, rank=rank)

    def _scan(self, periods, order, workers, warn=True):
        if warn and len(self) > _engine.most_observations_fit_well:
            warnings.warn("%d observations, more than the %d that 32-bit sums fit well: the scan's DSPs may be off "
                          "by 1%% or more (fit() and search() report double-precision values where they are)"
                          % (len(self), _engine.most_observations_fit_well), PrecisionWarning, stacklevel=4)
        periods = np.asarray(_in_unit(periods, "hour", "periods"), dtype=np.float64)
        flat = np.atleast_1d(periods).ravel()
        dsp, pe, status, chi_square = _engine.scan(self._set, flat, _whole(order, "order"), _whole(workers, "workers"))
        shape = periods.shape
        return dsp.reshape(shape), pe.reshape(shape), status.reshape(shape), chi_square.reshape(shape)

    def variability(self):
        """Whether the magnitudes vary beyond their uncertainties.

        Without variation no period is found (`search` reports no minimum) and powers are NaN.

        Returns
        -------
        dict
            ``chi_square`` (about each light curve's weighted mean), ``degrees_of_freedom``,
            ``probability`` (of so large a chi-square for constant magnitudes), ``varies``
            (probability below 0.001) and ``reason`` (empty when they vary).
        """
        return dict(_engine.variability(self._set))

    @_call_form("grid", ("pmin", "pmax"))
    def grid(self, pmin, pmax, *, order=None, oversample=10, step=None, max_trials=10_000_000):
        """lcscan's trial periods from ``pmin`` to ``pmax``.

        Even in frequency with df = 1 / (oversample x order x baseline), so that the highest
        harmonic drifts by at most 1/oversample cycle across the baseline from one trial to the
        next; or even in period with ``step``.

        Parameters
        ----------
        pmin, pmax : float or `~astropy.units.Quantity`
            The shortest and the longest period, hours (a Quantity of time is converted).
        order : int, optional
            The order of the Fourier series (default: `order`).
        oversample : float, optional
            Trials per 1/(order x baseline) in frequency (default 10).
        step : float or `~astropy.units.Quantity`, optional
            An even period grid with this step in hours instead (the dialogue's plain scan).
        max_trials : int, optional
            The most trials allowed (default 10,000,000).

        Returns
        -------
        numpy.ndarray of float64
            The trial periods in hours, shortest first.

        Raises
        ------
        ValueError
            A period not above 0, ``pmin`` above ``pmax``, a grid above ``max_trials``.
        TypeError
            The order or an option given by position (``grid(order, pmin, pmax)`` is the form
            this method had: the order is now a keyword, after the range).
        """
        return _engine.grid(self._set, self._order_of(order), float(_in_unit(pmin, "hour", "pmin")),
                            float(_in_unit(pmax, "hour", "pmax")), float(oversample),
                            None if step is None else float(_in_unit(step, "hour", "step")),
                            _whole(max_trials, "max_trials"))

    @_call_form("search", ("pmin", "pmax"))
    def search(self, pmin, pmax, *, order=None, oversample=10, step=None, minima=10, refine=True, compare=True,
               zero_points="curves", night_gap=8.0, bootstrap=0, seed=1, workers=0, max_trials=10_000_000,
               double_peaked=False, signals=0, window=False, exact_scan=False):
        """lcscan's whole search of the observations from ``pmin`` to ``pmax``.

        The grid, the scan, the minima refined with their sigma and alias relation, settings
        lines, the model comparison at the best period and the bootstrap, as ``lcscan`` makes
        them. The scan is screened (every trial in double precision, exact fits wherever a
        reported minimum could lie), its results those of exact fits at every trial to the bit;
        Ctrl-C ends the search, in its scan or its bootstrap, with KeyboardInterrupt.

        Parameters
        ----------
        pmin, pmax : float or `~astropy.units.Quantity`
            The shortest and the longest trial period, hours.
        order : int, optional
            The order of the Fourier series (default: `order`).
        oversample : float, optional
            As `grid` (default 10).
        step : float or `~astropy.units.Quantity`, optional
            An even period grid with this step, hours.
        minima : int, optional
            The deepest minima reported, 1 to 1000 (default 10).
        refine : bool, optional
            Refine each minimum by fine scans and a parabola (default True).
        compare : bool, optional
            Compare orders and zero-point groupings at the best period (default True).
        zero_points : {"curves", "one", "nights"}, optional
            One zero point per light curve (default), one for all, or one per night.
        night_gap : float or `~astropy.units.Quantity`, optional
            Hours between observations that start another night (default 8).
        bootstrap : int, optional
            Scans of resampled magnitudes for the false alarm probability (default 0: none).
        seed : int, optional
            The bootstrap's seed (default 1).
        workers : int, optional
            Fit workers, as `scan` (default 0: `worker_count`).
        max_trials : int, optional
            The most trials allowed (default 10,000,000).
        double_peaked : bool, optional
            Adopt 2P where P's model has one maximum a cycle (rotating asteroids, contact
            binaries).
        signals : int, optional
            Look for up to this many signals by prewhitening (default 0: none), kept while the
            signal-to-noise ratio is 4 or more, then fitted together.
        window : bool, optional
            Add the spectral window on the same grid; minima on its dips without another
            relation are labelled ``"window"``.
        exact_scan : bool, optional
            Fit every trial exactly, as ``lcscan --exact-scan`` (the same answers, slower).

        Returns
        -------
        SearchResult
            ``minima`` (periods in hours, amplitudes in magnitudes, epochs of minimum as Julian
            dates), ``best``, ``adopted`` (P, 2P or P/2 of the best minimum, and why),
            ``comparison``, ``bootstrap``, ``signals``, ``window`` and
            ``false_alarm_probability``; ``to_dict()`` is ``lcscan --json``'s document.

        Raises
        ------
        ValueError
            A bad range or option, or too few observations for the order.
        TypeError
            The order or an option given by position: they are keywords.

        Notes
        -----
        ``result.adopted`` is 2P where the odd harmonics of 2P are significant (F-test below
        0.001 and a lower BIC, with a zero point per night as well where the data have several
        nights), P/2 where those of the best minimum P are not, else P; with ``double_peaked``,
        2P where P's model has one maximum a cycle. Each minimum and the adopted period carry
        the model's peak-to-peak ``amplitude_mag``, its ``amplitude_sigma_mag`` and
        ``epoch_min_jd`` (a time of minimum light). With ``signals=N`` the first signal is the
        adopted period, each next the deepest minimum of the scan of what the earlier ones leave
        (the zero points refitted). ``result.false_alarm_probability`` holds the best minimum's
        ``analytic`` probability (Baluev's approximation for the order's harmonics) and the
        ``bootstrap``'s (or None).
        """
        engine_result = _engine.search(self._set, self.name, self._order_of(order),
                                       float(_in_unit(pmin, "hour", "pmin")), float(_in_unit(pmax, "hour", "pmax")),
                                       float(oversample), None if step is None else float(_in_unit(step, "hour", "step")),
                                       _whole(minima, "minima"), bool(refine), bool(compare), str(zero_points),
                                       float(_in_unit(night_gap, "hour", "night_gap")), _whole(bootstrap, "bootstrap"),
                                       _whole(seed, "seed"), _whole(workers, "workers"),
                                       _whole(max_trials, "max_trials"), bool(double_peaked), _whole(signals, "signals"),
                                       bool(window), bool(exact_scan))
        return _search_result(engine_result)

    def fit(self, period, order=None):
        """The fit at one period, as the dialogue's solution report and result file give it.

        Parameters
        ----------
        period : float or `~astropy.units.Quantity`
            The period, hours.
        order : int, optional
            The order of the Fourier series (default: `order`).

        Returns
        -------
        Solution
            The fit: DSP, PE, coefficients (magnitudes), T0 (days), the phase, model and
            residual of every observation, and the dialogue's records.

        Raises
        ------
        ValueError
            A period not above 0 and finite, too few observations for the order, or a fit the
            observations do not determine ("no fit at ... h, order ...: not determined ...").
        """
        return Solution(self, _engine.fit(self._set, float(_in_unit(period, "hour", "period")),
                                          self._order_of(order)))

    # --- astropy's LombScargle shape, in cycles per day -----------------------------------------
    @_call_form("autofrequency", ())
    def autofrequency(self, *, minimum_frequency=None, maximum_frequency=None, order=None, oversample=10,
                      max_trials=10_000_000):
        """Trial frequencies of lcscan's grid, lowest first, as astropy's ``autofrequency``.

        The grid is lcscan's, anchored at ``maximum_frequency`` (its shortest period, always the
        last frequency here) and stepped down by df = 1 / (oversample x order x baseline): the
        first frequency is the lowest step at or above ``minimum_frequency``, less than df above
        it, and equal to it only when the range is a whole number of steps (astropy anchors its
        grid at the minimum instead).

        Parameters
        ----------
        minimum_frequency : float or `~astropy.units.Quantity`, optional
            Cycles per day (default: one cycle over the baseline).
        maximum_frequency : float or `~astropy.units.Quantity`, optional
            Cycles per day (default 24: a period of 1 h).
        order : int, optional
            The order of the Fourier series (default: `order`).
        oversample : float, optional
            As `grid` (default 10).
        max_trials : int, optional
            The most trials allowed (default 10,000,000).

        Returns
        -------
        numpy.ndarray of float64
            Frequencies in cycles per day, lowest first.

        Raises
        ------
        ValueError
            Limits that are not 0 < minimum_frequency < maximum_frequency, or observations that
            span no time without a ``minimum_frequency``.
        """
        if minimum_frequency is None and not self.baseline_days > 0:
            raise ValueError("the observations span no time: give minimum_frequency (cycles per day)")
        fmin = (float(_frequency_per_day(minimum_frequency, "minimum_frequency")) if minimum_frequency is not None
                else 1.0 / self.baseline_days)
        fmax = float(_frequency_per_day(maximum_frequency, "maximum_frequency")) if maximum_frequency is not None else 24.0
        if not (fmin > 0 and fmax > fmin):
            raise ValueError("the frequencies must satisfy 0 < minimum_frequency < maximum_frequency")
        periods = self.grid(24.0 / fmax, 24.0 / fmin, order=order, oversample=oversample, max_trials=max_trials)
        return (24.0 / periods)[::-1]

    @_call_form("power", ("frequency",))
    def power(self, frequency, *, order=None, workers=0):
        """The normalised power at each frequency, as astropy's ``power`` with ``method="chi2"``.

        1 - chi^2 / chi0^2: the fraction of the weighted scatter about the zero points alone
        that the Fourier series takes away (astropy's "standard" normalisation; 1 for a fit
        through every point, as three points at order 1).

        Parameters
        ----------
        frequency : float, array-like or `~astropy.units.Quantity`
            Cycles per day (a Quantity of frequency, 1/d or Hz, is converted), any shape.
        order : int, optional
            The order of the Fourier series (astropy's ``nterms``; default: `order`).
        workers : int, optional
            Fit workers, as `scan`.

        Returns
        -------
        numpy.ndarray of float64
            The power, in the shape of ``frequency``: NaN where no fit can be made, where 32-bit
            arithmetic cannot determine the fit, and everywhere when the magnitudes do not vary
            beyond their uncertainties (see `variability`).

        Raises
        ------
        ValueError
            A frequency not above 0 and finite.

        Warns
        -----
        NotDeterminedWarning
            Where the power is NaN, saying why.
        """
        frequency = np.asarray(_frequency_per_day(frequency, "frequency"), dtype=np.float64)
        bad = np.flatnonzero(~((frequency > 0) & np.isfinite(frequency)).ravel())
        if bad.size:
            raise ValueError("frequency[%d] = %r: a frequency must be above 0 and finite (cycles per day)"
                             % (bad[0], float(frequency.ravel()[bad[0]])))
        variability = self.variability()
        if not variability["varies"]:
            warnings.warn("power is NaN: " + variability["reason"], NotDeterminedWarning, stacklevel=3)
            return np.full(frequency.shape, np.nan)
        _, _, solver_status, chi_square = self._scan(24.0 / frequency, self._order_of(order), workers)
        undetermined = int(np.count_nonzero(_fit_statuses(solver_status) == FitStatus.NOT_DETERMINED))
        if undetermined:
            warnings.warn("power is NaN at %d of %d frequencies: the observations do not determine the fit there in "
                          "32-bit arithmetic (rank-deficient, or condition above 4096)" % (undetermined,
                                                                                          solver_status.size),
                          NotDeterminedWarning, stacklevel=3)
        return 1.0 - chi_square.astype(np.float64) / self._zero_point_chi_square()

    @_call_form("autopower", ())
    def autopower(self, *, minimum_frequency=None, maximum_frequency=None, order=None, oversample=10, workers=0):
        """The power on autofrequency's grid, as astropy's ``autopower``.

        Parameters
        ----------
        minimum_frequency, maximum_frequency : float or `~astropy.units.Quantity`, optional
            Cycles per day, as `autofrequency`.
        order : int, optional
            The order of the Fourier series (default: `order`).
        oversample : float, optional
            As `grid` (default 10).
        workers : int, optional
            Fit workers, as `scan`.

        Returns
        -------
        frequency : numpy.ndarray of float64
            Cycles per day, lowest first.
        power : numpy.ndarray of float64
            As `power`.
        """
        frequency = self.autofrequency(minimum_frequency=minimum_frequency, maximum_frequency=maximum_frequency,
                                       order=order, oversample=oversample)
        return frequency, self.power(frequency, order=order, workers=workers)

    def _zero_point_chi_square(self):
        # Order 0: the zero points alone, the same fit at every period. The power's own scan has
        # said already what 32-bit sums of so many observations do.
        return float(self._scan(np.array([24.0]), 0, 1, warn=False)[3][0])

    @_call_form("model", ("t", "frequency"))
    def model(self, t, frequency, *, order=None, curve=0):
        """The fitted model magnitude at times ``t`` for the fit at ``frequency``.

        Parameters
        ----------
        t : float, array-like, `~astropy.time.Time` or `~astropy.units.Quantity`
            Times in days as `Observations` takes them: Julian dates (full ones reduced by
            2400000), a Time, or a Quantity of time.
        frequency : float or `~astropy.units.Quantity`
            Cycles per day.
        order : int, optional
            The order of the Fourier series (default: `order`).
        curve : int, optional
            The light curve (0-based) whose zero point is added (default 0).

        Returns
        -------
        numpy.ndarray
            Magnitudes, in the shape of ``t``.

        Raises
        ------
        ValueError
            A frequency not above 0 and finite, no light curve ``curve``, or no fit there.
        """
        frequency = float(_frequency_per_day(frequency, "frequency"))
        if not (frequency > 0 and np.isfinite(frequency)):
            raise ValueError("the frequency must be above 0 and finite (cycles per day), not %r" % frequency)
        solution = self.fit(24.0 / frequency, order)
        t = _reduced_days(_times_days(t))
        cycles = (t - self.T0) / (24.0 / frequency / 24.0)
        return solution.model(cycles - np.floor(cycles), curve=curve)

    # --- pictures -------------------------------------------------------------------------------------
    def plot_periodogram(self, periods, dsp, ax=None, **kwargs):
        """Draw DSP against period with matplotlib; see `lcfit.plot.periodogram`.

        Parameters
        ----------
        periods : array-like
            Trial periods, hours.
        dsp : array-like or ScanResult
            The DSP at each (a ScanResult gives its ``dsp``).
        ax : matplotlib.axes.Axes, optional
            The axes to draw on (default: a new figure's).
        **kwargs
            ``minima`` (a SearchResult's minima to mark) and matplotlib's ``plot`` options.

        Returns
        -------
        matplotlib.axes.Axes
            The axes drawn on.
        """
        from . import plot
        return plot.periodogram(periods, dsp, ax=ax, **kwargs)

    def plot_phased(self, solution, ax=None, **kwargs):
        """Draw the observations and the model against phase; see `lcfit.plot.phased`.

        Parameters
        ----------
        solution : Solution
            A fit of these observations.
        ax : matplotlib.axes.Axes, optional
            The axes to draw on (default: a new figure's).
        **kwargs
            ``cycles`` (default 1.1) and matplotlib's ``errorbar`` options.

        Returns
        -------
        matplotlib.axes.Axes
            The axes drawn on.
        """
        from . import plot
        return plot.phased(self, solution, ax=ax, **kwargs)

    def explore(self, *arguments, port=0, browser=True, block=True):
        """lcscan's search of these observations in the browser (lcexplore).

        Prints the address, and serves until Ctrl-C.

        Parameters
        ----------
        *arguments : str
            lcscan's options (``"--periods", "2:20"``, ...); without ``--order`` the search uses
            the observations' `order`.
        port : int, optional
            The port to listen on (default 0: any free one).
        browser : bool, optional
            Open the page in a browser (default True).
        block : bool, optional
            Serve until Ctrl-C (default True); False returns at once.

        Returns
        -------
        object or None
            With ``block=False``, the server (``url``, ``close()``).
        """
        from .explore import explore
        # Of two --order options the later wins: the caller's own, where given, overrides this.
        arguments = ["--order", str(self.order)] + [str(argument) for argument in arguments]
        return explore(self, *arguments, port=port, browser=browser, block=block)
