"""The package in a program's threads, and what it makes of the values a caller passes."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import lcfit
from conftest import REALDATA


def python_script(script, cwd):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], cwd=cwd, capture_output=True,
                          text=True, timeout=600, env=dict(os.environ))


# Python ends a daemon thread that asks for the GIL during finalisation by unwinding its stack; a
# scan running there then was swallowed by a catch-all in the thread pool ("FATAL: exception not
# rethrown", SIGABRT). The thread says it has begun scanning (its only output) before the
# interpreter is told to exit, and the scan is far longer than the exit.
@pytest.mark.parametrize("workers", [1, 0])
def test_a_scan_in_a_daemon_thread_lets_the_interpreter_exit(tmp_path, workers):
    done = python_script("""
        import sys, threading
        import lcfit
        obs = lcfit.read_observations(%r)
        periods = obs.grid(order=4, pmin=1, pmax=40, oversample=400)
        started = threading.Event()
        def scan():
            started.set()
            while True:
                obs.scan(periods, workers=%d)
        threading.Thread(target=scan, daemon=True).start()
        started.wait()
        print("scanning", flush=True)
    """ % (str(REALDATA / "EROS.V"), workers), tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "scanning\n"
    assert "FATAL" not in done.stderr


def thread_count():
    return len(os.listdir("/proc/self/task"))


# workers=5000 once started and kept 5,000 threads for the rest of the process.
def test_workers_beyond_the_machine_are_capped(realdata):
    obs = lcfit.read_observations(realdata / "EROS.V")
    periods = obs.grid(order=4, pmin=2, pmax=20)
    dsp, _ = obs.scan(periods, workers=5000)
    assert np.array_equal(dsp.view(np.uint32), obs.scan(periods, workers=1)[0].view(np.uint32))
    assert thread_count() <= lcfit.worker_count() + 8


# --- the values a caller passes ------------------------------------------------------------------
units = pytest.importorskip("astropy.units")
Time = pytest.importorskip("astropy.time").Time

EROS = lcfit.read_observations(REALDATA / "EROS.V")
EROS_T = EROS.t.copy()


# A Quantity or a Time is converted, never stripped of its unit: times in hours were once taken
# as days. Each call here against the same call in the documented units.
def test_quantities_and_times_are_converted():
    plain = lcfit.Observations(EROS.t, EROS.mag, EROS.err)
    as_hours = lcfit.Observations(EROS.t * 24 * units.hour, EROS.mag * units.mag, EROS.err * units.mag)
    as_time = lcfit.Observations(Time(EROS.t + 2400000.0, format="jd"), EROS.mag, EROS.err)
    as_mjd = lcfit.Observations(Time(EROS.t - 0.5, format="mjd"), EROS.mag, EROS.err)
    for other in (as_hours, as_time, as_mjd):
        assert np.array_equal(other.t, plain.t)
    periods = plain.grid(pmin=4, pmax=7)
    assert np.array_equal(plain.grid(pmin=4 * units.hour, pmax=7 / 24 * units.day), periods)
    assert np.array_equal(plain.scan(periods * units.hour)[0], plain.scan(periods)[0])
    assert plain.fit(0.2195 * units.day).period_h == pytest.approx(5.268)
    frequency = 24.0 / periods
    assert np.array_equal(plain.power(frequency / 86400 * units.Hz), plain.power(frequency))
    assert np.array_equal(plain.autofrequency(minimum_frequency=3.5 / units.day, maximum_frequency=6 / units.day),
                          plain.autofrequency(minimum_frequency=3.5, maximum_frequency=6))


UNIT_REFUSALS = [
    (lambda: lcfit.Observations(EROS_T * units.m, EROS.mag, EROS.err), "t: m does not convert to d"),
    (lambda: EROS.grid(pmin=4 * units.kg, pmax=7), "pmin: kg does not convert to h"),
    (lambda: EROS.scan([5.0] * units.mag), "periods: mag does not convert to h"),
    (lambda: EROS.power([4.0] * units.hour), "frequency: h does not convert to cycles per day"),
]


@pytest.mark.parametrize("call,message", UNIT_REFUSALS, ids=[case[1] for case in UNIT_REFUSALS])
def test_a_unit_that_does_not_convert_is_refused(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert message in str(raised.value)


# The rules lcimport applies to a line, the floor included, from the same code.
def test_uncertainties_meet_lcimports_rules(tmp_path):
    t, mag = [50000.1, 50000.2, 50000.3, 50000.4, 50000.5], [10.0, 10.1, 10.2, 10.1, 10.0]
    with pytest.raises(ValueError) as raised:
        lcfit.Observations(t, mag, [0.01, 0.0003, 0.01, 0.01, 0.01])
    assert str(raised.value).startswith("err[1] = 0.0003 is below the field's 0.001 steps")
    assert "error_floor=E raises such values" in str(raised.value)
    floored = lcfit.Observations(t, mag, [0.01, 0.0003, 0.01, 0.01, 0.01], error_floor=0.002)
    assert floored.err.tolist() == pytest.approx([0.01, 0.002, 0.01, 0.01, 0.01])
    with pytest.raises(ValueError, match="error_floor takes an uncertainty from 0.0005 to 9.999"):
        lcfit.Observations(t, mag, [0.01] * 5, error_floor=0.0001)
    # Zero or below is "none given" whatever the value: 0.010 for every one, -1.302 as -0.5.
    none = lcfit.Observations(t, mag, [0.0, -0.5, -1.302, -1e6, 0.01])
    assert none.err.tolist() == pytest.approx([0.01] * 5)
    # read_observations takes the floor as lcimport's --error-floor does.
    path = tmp_path / "small.csv"
    path.write_text("t,m,e\n" + "".join("%s,%s,%s\n" % (a, b, c) for a, b, c in zip(t, mag, [0.0001] + [0.01] * 4)))
    with pytest.raises(ValueError, match="line 2, column 3"):
        lcfit.read_observations(path)
    assert lcfit.read_observations(path, error_floor=0.005).err[0] == pytest.approx(0.005)


def _reading_options_listed(command):
    """The reading options a command's --help lists, as keywords ('-' as '_')."""
    program = os.path.join(os.environ["LCFIT_BUILD_DIR"], command)
    listed = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    section = listed.split("Reading observers' files")[1].splitlines()[1:]
    names = []
    for line in section:
        if not line.startswith("  "):
            break
        if line.startswith("  --"):
            names.append(line.split()[0][2:].replace("-", "_"))
    return names


# read_observations takes what every command's reading options take: the same names, and the
# same checks, with the keyword named in the message.
@pytest.mark.parametrize("command", ["lcscan", "lcplot", "lcimport"])
def test_read_observations_takes_the_commands_reading_options(command):
    assert _reading_options_listed(command) == list(lcfit._IMPORT_OPTIONS)


READING_REFUSALS = [
    (dict(columns="1,2"), "columns takes three columns, time,mag,err, not '1,2'"),
    (dict(columns=["1", "", "3"]), "columns takes three columns, time,mag,err, not '1,,3'"),
    (dict(band="=u"), "band needs a column: --band COL or --band COL=a,b,c"),
    (dict(band="b=u,g,u"), "band lists band 'u' twice"),
    (dict(group_by=""), "group_by needs a value"),
    (dict(blocks=[1, 0]), "blocks takes block numbers from 1 up, not '0'"),
    (dict(time_offset="noon"), "time_offset takes a number of days, not 'noon'"),
    (dict(night_gap=0), "night_gap takes a positive number of hours, not '0.0'"),
    (dict(error_floor=0.0001), "error_floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '0.0001'"),
    (dict(error_floor=10), "error_floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '10.0'"),
]


@pytest.mark.parametrize("keywords,message", READING_REFUSALS, ids=[m.split(" ")[0] + ":" + repr(k)
                                                                     for k, m in READING_REFUSALS])
def test_a_bad_reading_option_is_refused_naming_the_keyword(tmp_path, keywords, message):
    path = tmp_path / "small.csv"
    path.write_text("1,10.0,0.01\n2,10.1,0.01\n")
    with pytest.raises(ValueError) as raised:
        lcfit.read_observations(path, **keywords)
    assert str(raised.value) == message
    with pytest.raises(TypeError, match="unexpected keyword argument 'error-floor'"):
        lcfit.read_observations(path, **{"error-floor": 0.002})


VALUE_REFUSALS = [
    (lambda: EROS.scan([5.0], order=1.5), ValueError, "order takes a whole number, not 1.5"),
    (lambda: EROS.grid(order=2.5, pmin=4, pmax=7), ValueError, "order takes a whole number, not 2.5"),
    (lambda: EROS.search(pmin=4, pmax=7, minima=2.5), ValueError, "minima takes a whole number, not 2.5"),
    (lambda: EROS.power([1.0, np.inf]), ValueError, "frequency[1] = inf: a frequency must be above 0 and finite"),
    # A count beyond 64 bits, once negative and under any limit: 24/1e-300 per day by steps of
    # 1/(10 x 4 x 0.28868 d).
    (lambda: EROS.grid(pmin=1e-300, pmax=1), ValueError,
     "the grid holds about 2.8e+302 trial periods, above max_trials 10000000"),
    (lambda: lcfit.Observations([50000.1, 50000.1, 50000.1], [1, 2, 3], [0.01] * 3).autofrequency(), ValueError,
     "the observations span no time: give minimum_frequency"),
    (lambda: lcfit.Observations([1.0, 2.0, 3.0], [1, 2, 3], [0.01] * 3, curve=[1.0, np.nan, np.nan]), ValueError,
     "curve[1] = nan"),
]


@pytest.mark.parametrize("call,error,message", VALUE_REFUSALS, ids=[case[2] for case in VALUE_REFUSALS])
def test_values_with_no_meaning_are_refused(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


# model(t, f) takes times as Observations does: full Julian dates are reduced by 2400000.
def test_model_takes_full_julian_dates_as_observations_does():
    frequency = 24.0 / 5.268
    reduced = EROS.model(EROS.t, frequency)
    assert np.array_equal(EROS.model(EROS.t + 2400000.0, frequency), reduced)
    assert np.array_equal(EROS.model(Time(EROS.t + 2400000.0, format="jd"), frequency), reduced)
    # And the model at the observations' own times is the fit's model there.
    fitted = EROS.fit(5.268)
    first_curve = EROS.curve == 0
    assert np.allclose(reduced[first_curve], fitted.model_mag[first_curve], atol=1e-3)


# autofrequency's anchor is the maximum frequency; the first (lowest) lies within one step of
# the minimum, as documented.
def test_autofrequency_anchor():
    frequency = EROS.autofrequency(minimum_frequency=3.5, maximum_frequency=6)
    step = 1.0 / (10 * 4 * EROS.baseline_days)
    assert frequency[-1] == pytest.approx(6.0, rel=1e-12)
    assert 3.5 <= frequency[0] < 3.5 + step


def test_labels_and_titles_cut_to_their_fields_are_said():
    with pytest.warns(UserWarning, match="light curve label 'a-very-long-label' is cut to the 12 columns"):
        obs = lcfit.Observations([1.0, 2.0, 3.0], [1, 2, 3], [0.01] * 3, curve=["a-very-long-label"] * 3)
    assert obs.labels == ["a-very-long-"]
    with pytest.warns(UserWarning, match="title 'CSS J1234\\+5678' is cut to the 9 columns"):
        lcfit.Observations([1.0, 2.0, 3.0], [1, 2, 3], [0.01] * 3, title="CSS J1234+5678")


# The survey's system errors name the file ("Permission denied" alone said not which).
def test_the_surveys_system_errors_name_the_file(tmp_path):
    pytest.importorskip("distributed")
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "EROS.V").write_bytes((REALDATA / "EROS.V").read_bytes())
    output = tmp_path / "missing" / "result.csv"
    done = subprocess.run([sys.executable, "-m", "lcfit.survey", str(tmp_path / "in"), "-o", str(output),
                           "--periods", "4:7"], capture_output=True, text=True, timeout=300)
    assert done.returncode == 1
    assert done.stderr == "lcfit.survey: cannot create %s: No such file or directory\n" % output
