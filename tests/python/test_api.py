"""The package's shape: numpydoc docstrings on every public name, the observations' order with
one argument order in every call, scan()'s one result, the fit status as an enum."""

import dataclasses
import enum
import inspect
import sys

import numpy as np
import pytest
from numpydoc.docscrape import NumpyDocString

import lcfit
import lcfit.plot
import lcfit.survey
from conftest import REALDATA, binary, run

MODULES = (lcfit, lcfit.plot, lcfit.survey)

# A parameter or attribute of these names carries its unit, and its description must say it.
UNITS = {"hours": ("pmin", "pmax", "period", "periods", "step", "night_gap", "period_h", "sigma_h"),
         "cycles per day": ("frequency", "minimum_frequency", "maximum_frequency", "frequency_per_day"),
         "days": ("t", "T0", "baseline_days"),
         "magnitudes": ("err", "error_floor", "amplitude_mag"),
         "Julian date": ("epoch_min_jd",)}


def public_names():
    """(qualified name, object) of every public function, class, method and property of the
    package's modules (the names without a leading underscore that each module defines)."""
    found = []
    for module in MODULES:
        for name, value in vars(module).items():
            if name.startswith("_") or getattr(value, "__module__", None) != module.__name__:
                continue
            if inspect.isfunction(value):
                found.append(("%s.%s" % (module.__name__, name), value))
            elif inspect.isclass(value):
                found.append(("%s.%s" % (module.__name__, name), value))
                for member_name, member in vars(value).items():
                    if member_name.startswith("_"):
                        continue
                    if inspect.isfunction(member) or isinstance(member, (property, classmethod, staticmethod)):
                        found.append(("%s.%s.%s" % (module.__name__, name, member_name), member))
    return found


def documented(section):
    """The names a numpydoc section documents ("dsp, pe : float" documents both)."""
    names = set()
    for entry in section:
        for name in entry.name.split(","):
            names.add(name.strip().lstrip("*"))
    return names


def described(section):
    return {name.strip().lstrip("*"): " ".join(entry.desc) + " " + entry.type
            for entry in section for name in entry.name.split(",")}


def problems_of(name, value):
    problems = []
    if isinstance(value, (classmethod, staticmethod)):
        value = value.__func__
    function = value.fget if isinstance(value, property) else value
    doc = NumpyDocString(inspect.getdoc(function) or "")
    if not doc["Summary"]:
        problems.append("%s: no summary line" % name)
    if isinstance(value, property):
        if not doc["Returns"]:
            problems.append("%s: a property without a Returns section" % name)
        return problems
    if inspect.isclass(value):
        if issubclass(value, enum.Enum):
            wanted, section = [member.name for member in value], "Attributes"
        elif dataclasses.is_dataclass(value):
            wanted = [f.name for f in dataclasses.fields(value) if not f.name.startswith("_")]
            section = "Attributes"
        elif "__init__" in vars(value):
            wanted = [p for p in inspect.signature(value.__init__).parameters if p != "self"]
            section = "Parameters"
        else:
            return problems  # an exception or warning class: nothing to pass, nothing returned
        missing = [w for w in wanted if w not in documented(doc[section])]
        if missing:
            problems.append("%s: %s does not name %s" % (name, section, ", ".join(missing)))
        problems += units_problems(name, described(doc[section]))
        return problems
    signature = inspect.signature(function)
    parameters = [p for p in signature.parameters if p not in ("self", "cls")]
    missing = [p for p in parameters if p not in documented(doc["Parameters"])]
    if missing:
        problems.append("%s: Parameters does not name %s" % (name, ", ".join(missing)))
    if signature.return_annotation is not None and not doc["Returns"]:
        problems.append("%s: no Returns section" % name)
    problems += units_problems(name, described(doc["Parameters"]))
    return problems


def units_problems(name, descriptions):
    out = []
    for unit, names in UNITS.items():
        for parameter in names:
            if parameter in descriptions and unit.lower() not in descriptions[parameter].lower():
                out.append("%s: %s does not say it is in %s" % (name, parameter, unit))
    return out


def test_every_public_name_has_numpydoc_parameters_and_returns_with_units():
    names = public_names()
    # The walk reaches what a user meets: functions, classes, methods and properties.
    reached = {name for name, _ in names}
    for expected in ("lcfit.read_observations", "lcfit.Observations.scan", "lcfit.Observations.order",
                     "lcfit.ScanResult", "lcfit.FitStatus", "lcfit.Solution.write", "lcfit.SearchResult.best",
                     "lcfit.plot.phased", "lcfit.survey.run", "lcfit.survey.Progress.update"):
        assert expected in reached
    problems = [problem for name, value in names for problem in problems_of(name, value)]
    assert problems == []


def test_every_solution_attribute_is_documented(realdata):
    solution = lcfit.read_observations(realdata / "EROS.V").fit(5.25807698)
    doc = NumpyDocString(inspect.getdoc(lcfit.Solution))
    missing = sorted(set(vars(solution)) - documented(doc["Attributes"]))
    assert missing == []


# --- the order: held by the observations, a keyword wherever a call names another ---------------
EROS = lcfit.read_observations(REALDATA / "EROS.V")
PERIODS = np.linspace(4.0, 7.0, 40)


def test_the_observations_order_is_every_calls_default():
    obs = lcfit.read_observations(REALDATA / "EROS.V", order=2)
    assert obs.order == 2 and lcfit.Observations(obs.t, obs.mag, obs.err, order=3).order == 3
    assert np.array_equal(obs.grid(2, 20), EROS.grid(2, 20, order=2))
    assert not np.array_equal(obs.grid(2, 20), EROS.grid(2, 20))
    assert np.array_equal(obs.scan(PERIODS).dsp.view(np.uint32), EROS.scan(PERIODS, order=2).dsp.view(np.uint32))
    assert obs.fit(5.258).order == 2 and obs.fit(5.258, 3).order == 3
    assert obs.search(4, 7, compare=False).order == 2
    frequency = 24 / PERIODS
    assert np.array_equal(obs.power(frequency), EROS.power(frequency, order=2))
    assert np.array_equal(obs.model(obs.t, 24 / 5.258), EROS.model(obs.t, 24 / 5.258, order=2))
    assert np.array_equal(obs.autofrequency(minimum_frequency=3.5, maximum_frequency=6),
                          EROS.autofrequency(minimum_frequency=3.5, maximum_frequency=6, order=2))
    obs.order = 4
    assert np.array_equal(obs.grid(2, 20), EROS.grid(2, 20))
    with pytest.raises(ValueError, match="order takes a whole number, not 1.5"):
        obs.order = 1.5


def test_one_argument_order_the_periods_first_then_keywords():
    # The trial periods (their range, the frequencies, the times) by position; the order and every
    # option by keyword (fit(period, order) is the one call that also takes its order second).
    for method, positional in [("grid", ["pmin", "pmax"]), ("search", ["pmin", "pmax"]), ("scan", ["periods"]),
                               ("power", ["frequency"]), ("model", ["t", "frequency"]), ("autofrequency", []),
                               ("autopower", []), ("fit", ["period", "order"])]:
        parameters = list(inspect.signature(getattr(lcfit.Observations, method)).parameters.values())[1:]
        assert [p.name for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD] == positional, method
        order = next(p for p in parameters if p.name == "order")
        assert order.default is None, method
    # The keyword forms of before keep their meaning.
    assert np.array_equal(EROS.grid(order=4, pmin=2, pmax=20), EROS.grid(2, 20))
    dsp, pe = EROS.scan(PERIODS, order=4)
    assert np.array_equal(dsp.view(np.uint32), EROS.scan(PERIODS).dsp.view(np.uint32))


REMOVED_FORMS = [
    (lambda: EROS.grid(4, 2, 20), "grid() takes pmin, pmax by position"),
    (lambda: EROS.search(2, 20, 3), "search() takes pmin, pmax by position"),
    (lambda: EROS.scan(PERIODS, 4), "scan() takes periods by position"),
    (lambda: EROS.power([4.0], 4), "power() takes frequency by position"),
    (lambda: EROS.autofrequency(4), "autofrequency() takes nothing by position"),
    (lambda: EROS.autopower(4), "autopower() takes nothing by position"),
    (lambda: EROS.scan(PERIODS, return_status=True), "scan() takes no return_status: the result always has .status"),
]


@pytest.mark.parametrize("call,message", REMOVED_FORMS, ids=[case[1] for case in REMOVED_FORMS])
def test_a_removed_call_form_is_a_type_error_that_names_the_one_to_use(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert message in str(raised.value)


# --- scan(): one result ------------------------------------------------------------------------
def test_scan_returns_one_result_that_unpacks_as_dsp_and_pe():
    periods = PERIODS.reshape(4, 10)
    scan = EROS.scan(periods)
    assert isinstance(scan, lcfit.ScanResult)
    assert np.array_equal(scan.periods, periods)
    for name, dtype in [("dsp", np.float32), ("pe", np.float32), ("status", np.int32), ("rank", np.int32)]:
        value = getattr(scan, name)
        assert isinstance(value, np.ndarray) and value.shape == (4, 10) and value.dtype == dtype, name
    dsp, pe = scan
    assert dsp is scan.dsp and pe is scan.pe and scan[0] is scan.dsp and len(scan) == 2
    assert np.all(scan.status == lcfit.FitStatus.FITTED)
    assert np.all(scan.rank == EROS.light_curves + 2 * EROS.order)


def test_a_precision_warning_is_given_once_and_names_the_callers_line():
    t = np.linspace(50000.0, 50030.0, 17000)
    obs = lcfit.Observations(t, 12 + 0.1 * np.sin(7 * t), np.full(t.size, 0.02), order=1)
    for call in (lambda: obs.scan([5.0]), lambda: obs.power([2.0])):
        with pytest.warns(lcfit.PrecisionWarning) as caught:
            call()
        assert [w.filename for w in caught] == [__file__]


# --- the fit status ------------------------------------------------------------------------------
def test_fit_status_is_an_int_enum_with_lcscans_words(tmp_path):
    assert issubclass(lcfit.FitStatus, enum.IntEnum)
    assert [(s.name, int(s)) for s in lcfit.FitStatus] == [("FITTED", 0), ("NOT_DETERMINED", 1), ("NO_FIT", 2)]
    # Whole days at a period of a day: every phase 0, the fit not determined; at 7 h fitted. The
    # words of lcscan's table for the same trials are those of the statuses Python gives.
    observations = tmp_path / "days.csv"
    observations.write_text("time,mag,err\n" + "".join("245000%d.5,%d,0.01\n" % (day, 10 + day % 2)
                                                       for day in range(5)))
    table = tmp_path / "days.scan.csv"
    done = run([binary("lcscan"), str(observations), "--columns", "time,mag,err", "--order", "1", "--periods",
                "7:24", "--step", "17", "--no-compare", "--exact-scan", "-o", str(table)])
    assert done.returncode == 0, done.stderr
    words = [line.split(",")[4] for line in table.read_text().splitlines()[2:]]
    obs = lcfit.read_observations(observations, columns="time,mag,err", order=1)
    scan = obs.scan(obs.grid(7, 24, step=17))
    assert words == ["fitted", "not determined"]
    assert [lcfit.FitStatus(s).words for s in scan.status] == words
    assert scan.status.tolist() == [lcfit.FitStatus.FITTED, lcfit.FitStatus.NOT_DETERMINED]
    assert scan.rank.tolist() == [3, 1]
    solution = obs.fit(7.0)
    assert solution.status is lcfit.FitStatus.FITTED
    with pytest.raises(ValueError, match=r"no fit at 24 h, order 1: not determined: .* \(not determined\)"):
        obs.fit(24.0)


def test_every_solver_status_maps_to_a_member():
    # The engine's numbers: 0 fitted, the rank k > 0 where not determined, -1 (no parameter or
    # every column zero), -2 (more parameters than observations), -1000 (tables too large).
    solver = np.array([0, 1, 7, -1, -2, -1000], dtype=np.int32)
    assert lcfit._fit_statuses(solver).tolist() == [0, 1, 1, 2, 2, 2]


def test_the_explorer_searches_at_the_observations_order_unless_told_another():
    # In a process of its own: the explorer's module keeps fit workers of its own, which would
    # count against the thread test of this process.
    script = """
import lcfit
obs = lcfit.read_observations(%r, order=3)
for options in (["--periods", "4:7"], ["--periods", "4:7", "--order", "2"]):
    server = obs.explore(*options, browser=False, block=False)
    try:
        server.session.search.wait()
        print("searched", server.session.status()["state"], server.session.settings["order"])
    finally:
        server.close()
""" % str(REALDATA / "EROS.V")
    done = run([sys.executable, "-c", script])
    assert done.returncode == 0, done.stderr
    assert [line for line in done.stdout.splitlines() if line.startswith("searched")] == ["searched done 3",
                                                                                        "searched done 2"]
