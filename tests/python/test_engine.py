"""The package against the commands: the same bits from the same calls."""

import json
import shutil
import threading
import time

import numpy as np
import pytest

import lcfit
from conftest import REALDATA, binary, run


def lcscan_table(tmp_path, input_name, *options):
    table = tmp_path / "table.csv"
    done = run([binary("lcscan"), str(input_name), "-o", str(table), "--no-compare", "--exact-scan", *options])
    assert done.returncode == 0, done.stderr
    lines = table.read_text().splitlines()
    # lcscan's record of the scan, a comment line, names the input (here in another folder:
    # the whole name).
    assert lines[0].startswith("# lcscan order=") and lines[0].endswith(" input=" + str(input_name))
    assert lines[1] == "period_h,frequency_per_day,dsp,pe,status,exact"
    fields = [line.split(",") for line in lines[2:]]
    assert all(f[5] == "1" for f in fields)
    periods = np.array([float(f[0]) for f in fields])
    dsp = np.array([np.float32(f[2]) for f in fields], dtype=np.float32)
    pe = np.array([np.float32(f[3]) for f in fields], dtype=np.float32)
    return periods, dsp, pe


SCAN_CASES = [
    ("EROS.V", {}, ["--periods", "2:20"], 4),
    ("CEP0002.V", {}, ["--periods", "100:200", "--order", "3"], 3),
    ("RRL21992.raw.csv", {"columns": "time,mag,magerr", "band": "band", "skip_bad": True},
     ["--columns", "time,mag,magerr", "--band", "band", "--skip-bad", "--periods", "13:14", "--oversample", "2"], 4),
]


@pytest.mark.parametrize("name,reading,options,order", SCAN_CASES, ids=[case[0] for case in SCAN_CASES])
def test_grid_and_scan_equal_lcscan_table_bit_for_bit(tmp_path, name, reading, options, order):
    periods, dsp, pe = lcscan_table(tmp_path, REALDATA / name, *options)
    obs = lcfit.read_observations(REALDATA / name, **reading)
    pmin, pmax = (float(x) for x in options[options.index("--periods") + 1].split(":"))
    oversample = float(options[options.index("--oversample") + 1]) if "--oversample" in options else 10
    grid = obs.grid(order=order, pmin=pmin, pmax=pmax, oversample=oversample)
    assert np.array_equal(grid, periods)
    got_dsp, got_pe = obs.scan(periods, order=order)
    assert got_dsp.dtype == np.float32 and got_pe.dtype == np.float32
    assert np.array_equal(got_dsp.view(np.uint32), dsp.view(np.uint32))
    assert np.array_equal(got_pe.view(np.uint32), pe.view(np.uint32))
    # One worker gives the same bits as all of them.
    one_dsp, _ = obs.scan(periods[:50], order=order, workers=1)
    assert np.array_equal(one_dsp.view(np.uint32), got_dsp[:50].view(np.uint32))


def test_search_to_dict_equals_lcscan_json(tmp_path, realdata):
    for name, options, kwargs in [("EROS.V", ["--periods", "2:20"], dict(pmin=2, pmax=20)),
                                  ("CERES.V", ["--periods", "4:12", "--order", "3", "--zero-points", "one"],
                                   dict(pmin=4, pmax=12, order=3, zero_points="one"))]:
        done = run([binary("lcscan"), str(realdata / name), "--json", "-o", str(tmp_path / (name + ".scan.csv")),
                    *options])
        assert done.returncode == 0, done.stderr
        expected = json.loads(done.stdout)
        result = lcfit.read_observations(realdata / name).search(**kwargs)
        assert result.to_dict() == expected
        assert result.best.period_h == expected["minima"][0]["period_h"]
        assert result.best.settings_line == expected["minima"][0]["settings_line"]
        assert result.comparison.supported_order == expected["comparison"]["supported_order"]
        assert [m.dsp for m in result.comparison.orders] == [m["dsp"] for m in expected["comparison"]["orders"]]
        assert [m.zero_points for m in result.comparison.groupings] == ["one", "curves", "nights"]
    # The bootstrap, when asked, as lcscan reports it.
    done = run([binary("lcscan"), str(realdata / "EROS.V"), "--json", "-o", str(tmp_path / "b.csv"), "--periods",
                "2:20", "--bootstrap", "3", "--no-compare"])
    expected = json.loads(done.stdout)
    result = lcfit.read_observations(realdata / "EROS.V").search(pmin=2, pmax=20, bootstrap=3, compare=False)
    assert result.to_dict() == expected and result.comparison is None
    assert result.bootstrap.scans == 3 and result.bootstrap.as_deep == expected["bootstrap"]["as_deep"]


def test_adopted_period_and_amplitudes_as_lcscan_gives_them(tmp_path, realdata):
    # EROS at order 1 has its deepest minimum at half the rotation; the double-peaked
    # convention adopts the rotation whatever the F-test says, as lcscan --double-peaked does.
    for double_peaked in (False, True):
        options = ["--periods", "2:8", "--order", "1"] + (["--double-peaked"] if double_peaked else [])
        done = run([binary("lcscan"), str(realdata / "EROS.V"), "--json", "-o", str(tmp_path / "e.csv"), "--force",
                    *options])
        assert done.returncode == 0, done.stderr
        expected = json.loads(done.stdout)
        result = lcfit.read_observations(realdata / "EROS.V").search(pmin=2, pmax=8, order=1,
                                                                     double_peaked=double_peaked)
        assert result.to_dict() == expected
        assert result.adopted.period_h == expected["adopted"]["period_h"]
        assert result.adopted.double_peaked == double_peaked
        assert result.best.amplitude_mag == expected["minima"][0]["amplitude_mag"] > 0
        assert 0 < result.best.amplitude_sigma_mag < result.best.amplitude_mag
        assert [t["odd_harmonics_of"] for t in result.period_tests] == ["2P", "P"]
    # Signals, the window and the analytic false alarm probability, as lcscan gives them.
    done = run([binary("lcscan"), str(realdata / "RRL21992.V"), "--json", "-o", str(tmp_path / "r.csv"), "--periods",
                "14:16", "--signals", "2", "--window"])
    assert done.returncode == 0, done.stderr
    expected = json.loads(done.stdout)
    found = lcfit.read_observations(realdata / "RRL21992.V").search(pmin=14, pmax=16, signals=2, window=True)
    assert found.to_dict() == expected
    assert abs(found.signals[0]["period_h"] - 15.021129) < 3 * found.signals[0]["sigma_h"]
    assert found.signals_search["requested"] == 2
    assert found.window["peaks"] and found.false_alarm_probability["analytic"] < 1e-10
    assert found.false_alarm_probability["bootstrap"] is None
    assert abs(result.best.period_h - 5.27 / 2) < 0.02
    assert abs(result.adopted.period_h - 5.27) < 0.02 and result.adopted.relation == "2P"
    assert result.adopted.reason.startswith("double-peaked: the best minimum's model has one maximum a cycle")


def dialogue_fit(tmp_path, realdata, name, settings_line):
    """One fit in lcfit's dialogue at the settings line, then the solution and its files."""
    shutil.copy(realdata / name, tmp_path / name)
    stem = name.split(".")[0]
    dialogue = "%s\n%s\nA\nFIT\nX\n" % (stem, settings_line)
    done = run([binary("lcfit")], cwd=tmp_path, stdin=dialogue)
    assert done.returncode == 0, done.stdout + done.stderr
    records = lambda path: path.read_bytes().decode("ascii").split("\r\n")[:-1]
    return done.stdout, records(tmp_path / "FIT.CMP"), records(tmp_path / "FIT.FAZ")


@pytest.mark.parametrize("name,period_text,order", [("EROS.V", "5.25807698", 4), ("CERES.V", "9.07417000", 3),
                                                    ("RRL21992.V", "13.6826230", 4)])
def test_fit_equals_dialogue_solution_and_files(tmp_path, realdata, name, period_text, order):
    settings = "%5d%10s%10s%5d" % (order, period_text, "0.00001", 1)
    console, result_file, summary_file = dialogue_fit(tmp_path, realdata, name, settings)
    obs = lcfit.read_observations(realdata / name)
    solution = obs.fit(float(period_text), order)
    assert solution.result_file_lines == result_file
    assert solution.summary_file_lines == summary_file
    # Written by the package: the dialogue's bytes, and an earlier file kept as NAME~.
    (tmp_path / "py").mkdir()
    (tmp_path / "py" / "FIT.FAZ").write_text("earlier\n")
    solution.write(str(tmp_path / "py" / "FIT"))
    for name in ("FIT.CMP", "FIT.FAZ"):
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / name).read_bytes()
    assert (tmp_path / "py" / "FIT.FAZ~").read_text() == "earlier\n"
    # The report the letter shows, line for line on the console (blank spacing control).
    report = "\n".join(line[1:] if line[:1] in " 0" else line for line in solution.report_lines)
    assert report.strip() in console
    # The numbers behind them, as the result file prints them.
    dsp_text = result_file[1].split("DSP =")[1].split()[0]
    assert float(dsp_text) == round(solution.dsp, 5)
    assert result_file[0].endswith("T0 = %.1f" % solution.T0)
    nlc = obs.light_curves
    assert len(solution.zero_points) == nlc and len(solution.sine) == order == len(solution.cosine)
    coefficients = [float(x) for line in result_file[2:] if line.startswith("F") for x in line[1:].split()]
    assert np.allclose(solution.coefficients[:len(coefficients)], coefficients, atol=5e-5)
    # Residuals: the magnitude less the model, in 32 bits; model(phase) gives the model magnitude.
    assert np.array_equal(obs.mag - solution.model_mag, solution.residual)
    for curve in range(nlc):
        chosen = obs.curve == curve
        modelled = solution.model(solution.phase[chosen], curve=curve)
        assert np.array_equal(modelled, solution.model_mag[chosen])
    # A scan at that period gives the same DSP and PE bits.
    dsp, pe = obs.scan([float(period_text)], order=order)
    assert dsp[0] == np.float32(solution.dsp) and pe[0] == np.float32(solution.pe)


def test_arrays_give_what_the_file_gives(realdata):
    raw = np.loadtxt(realdata / "CEP0002.raw.dat")
    from_file = lcfit.read_observations(realdata / "CEP0002.raw.dat")
    from_arrays = lcfit.Observations(raw[:, 0], raw[:, 1], raw[:, 2])
    assert from_arrays.rounded and "rounded" in repr(from_arrays)
    for a, b in [(from_file.t, from_arrays.t), (from_file.mag, from_arrays.mag), (from_file.err, from_arrays.err)]:
        assert np.array_equal(a, b)
    periods = from_file.grid(order=4, pmin=100, pmax=200)
    assert np.array_equal(from_file.scan(periods)[0].view(np.uint32), from_arrays.scan(periods)[0].view(np.uint32))
    # The arrays of the set lcfit's own loader makes of an observation file, light curves and all.
    v = lcfit.read_observations(realdata / "CEP0002.V")
    again = lcfit.Observations(v.t, v.mag, v.err, curve=v.curve)
    assert again.light_curves == v.light_curves == 7
    assert np.array_equal(v.scan(periods)[0].view(np.uint32), again.scan(periods)[0].view(np.uint32))
    assert v.T0 == again.T0


def test_arrays_go_through_the_field_roundings_and_light_curves():
    obs = lcfit.Observations([2450001.123456, 50000.2, 50000.1, 50000.3], [10.12345, 10.2, 10.3, 10.4],
                             [0.0123, 0.0, -0.5, 0.02], curve=["b", "a", "a", "b"])
    assert obs.labels == ["b", "a"]
    # Each light curve in time order; full Julian dates reduced; values to their fields' decimals.
    assert obs.curve.tolist() == [0, 0, 1, 1]
    assert obs.t.tolist() == [50000.3, 50001.12346, 50000.1, 50000.2]
    assert obs.mag.tolist() == [np.float32(10.4), np.float32(10.123), np.float32(10.3), np.float32(10.2)]
    assert obs.err.tolist() == [np.float32(0.02), np.float32(0.012), np.float32(0.01), np.float32(0.01)]


BAD_INPUT = [
    (lambda: lcfit.Observations([1, 2, 3], [1, 2], [1, 2, 3]), ValueError, "differ in length"),
    (lambda: lcfit.Observations([], [], []), ValueError, "empty"),
    (lambda: lcfit.Observations([1, np.nan], [1, 2], [1, 1]), ValueError, "t[1] = nan: not a finite number"),
    (lambda: lcfit.Observations([1, 2], [1, np.inf], [1, 1]), ValueError, "mag[1] = inf"),
    (lambda: lcfit.Observations([1, 2], [1, 2], [1, 100]), ValueError, "err[1] = 100 does not fit"),
    (lambda: lcfit.Observations([1e9, 2], [1, 2], [1, 1]), ValueError, "needs more than the 11 columns of the time field"),
    (lambda: lcfit.Observations([[1, 2]], [[1, 2]], [[1, 2]]), ValueError, "one-dimensional"),
    (lambda: SMALL.scan([1.0, 0.0, 2.0], order=1), ValueError, "periods[1] = 0"),
    (lambda: SMALL.scan([1.0, -3.0], order=1), ValueError, "periods[1] = -3"),
    (lambda: SMALL.scan([np.nan], order=1), ValueError, "above 0 and finite"),
    (lambda: SMALL.scan([1.0], order=-1), ValueError, "order -1 is below 0"),
    (lambda: SMALL.scan([1.0], order=3), ValueError, "6 observations are too few for 1 zero points and order 3"),
    (lambda: SMALL.fit(0.0, 1), ValueError, "above 0"),
    (lambda: SMALL.fit(5.0, 10), ValueError, "too few"),
    (lambda: SMALL.grid(order=1, pmin=5, pmax=2), ValueError, "below the longest"),
    (lambda: SMALL.grid(order=1, pmin=0, pmax=2), ValueError, "above 0"),
    (lambda: SMALL.grid(order=1, pmin=0.01, pmax=1000, max_trials=10), ValueError, "above max_trials 10"),
    (lambda: SMALL.search(pmin=2, pmax=5, zero_points="many"), ValueError, "zero_points takes"),
    (lambda: SMALL.search(pmin=2, pmax=5, order=3), ValueError, "too few"),
    (lambda: SMALL.search(pmin=2, pmax=5, order=1, minima=-1), ValueError, "minima takes a whole number from 1"),
    (lambda: SMALL.model(SMALL.t, 0.0), ValueError, "the frequency must be above 0"),
    (lambda: lcfit.read_observations(REALDATA), IsADirectoryError, "a folder, not an observation file"),
    (lambda: lcfit.read_observations("/nonexistent/star.V"), OSError, "cannot open /nonexistent/star.V: No such file or directory"),
    (lambda: lcfit.read_observations("/nonexistent/star.csv"), OSError, "cannot open /nonexistent/star.csv"),
    (lambda: lcfit.read_observations(REALDATA / "EROS.V", colums="1,2,3"), TypeError, "unexpected keyword argument 'colums'"),
    (lambda: lcfit.read_observation_text("t,m,e\n1,2,3\n2,x,3\n", "bad.csv"), ValueError,
     "bad.csv, line 3, column 2 (m)"),
    (lambda: lcfit.read_observation_text("t,m,e\n1,2,3\n", "bad.csv", columns="t,mag,e"), ValueError,
     "no column named 'mag'"),
]
SMALL = lcfit.Observations([50000.1, 50000.2, 50000.3, 50000.4, 50000.5, 50000.6], [10, 10.1, 10.2, 10.1, 10, 9.9],
                           [0.01] * 6)


@pytest.mark.parametrize("call,error,message", BAD_INPUT, ids=[case[2] for case in BAD_INPUT])
def test_bad_input_raises_a_clear_exception(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_a_period_that_cannot_be_fitted_is_nan_in_a_scan_and_an_error_in_fit():
    # Whole days after T0 at a period of a day: every phase is 0, so the sine column is zero and
    # the cosine column is the zero point's (rank 1: the rounding left in the cosine column after
    # the zero point's reflection is not information); at 7 h the phases differ.
    obs = lcfit.Observations([50000.5, 50001.5, 50002.5, 50003.5, 50004.5], [10, 11, 10, 11, 10], [0.01] * 5)
    scan = obs.scan([24.0, 7.0], order=1)
    assert scan.status.tolist() == [lcfit.FitStatus.NOT_DETERMINED, lcfit.FitStatus.FITTED]
    assert scan.rank.tolist() == [1, 3]
    assert np.isnan(scan.dsp[0]) and np.isnan(scan.pe[0]) and scan.dsp[1] > 0
    with pytest.raises(ValueError, match="no fit at 24 h, order 1: not determined: the observations tell only 1 of the 3"):
        obs.fit(24.0, 1)


def test_scan_releases_the_gil(realdata):
    obs = lcfit.read_observations(realdata / "RRL21992.V")
    periods = np.linspace(13.0, 14.0, 20000)
    finished = []
    worker = threading.Thread(target=lambda: finished.append(obs.scan(periods, order=4, workers=1)))
    start = time.monotonic()
    worker.start()
    ticks, gaps, last = 0, [], time.monotonic()
    while worker.is_alive():
        now = time.monotonic()
        gaps.append(now - last)
        last = now
        ticks += 1
    worker.join()
    duration = time.monotonic() - start
    assert finished and len(finished[0][0]) == len(periods)
    assert duration > 0.2, "the scan must last long enough to tell"
    # Held, the GIL would stop this thread for the whole scan (one gap as long as the scan).
    assert ticks > 1000 and max(gaps) < duration / 4


def test_astropy_shape_power_and_model_agree_with_astropy_on_one_light_curve():
    astropy_timeseries = pytest.importorskip("astropy.timeseries")
    rng = np.random.default_rng(3)
    t = 50000 + np.sort(rng.uniform(0, 20, 300))
    mag = 12 + 0.2 * np.sin(2 * np.pi * t / 0.37) + rng.normal(0, 0.01, t.size)
    obs = lcfit.Observations(t, mag, np.full(t.size, 0.01))
    frequency = obs.autofrequency(order=1, minimum_frequency=1.0, maximum_frequency=4.0)
    assert np.all(np.diff(frequency) > 0) and frequency[0] >= 1.0 - 1e-9 and frequency[-1] <= 4.0 + 1e-9
    power = obs.power(frequency, order=1)
    reference = astropy_timeseries.LombScargle(obs.t, obs.mag.astype(float), obs.err.astype(float),
                                               nterms=1).power(frequency, method="chi2")
    assert np.max(np.abs(power - reference)) < 1e-3
    assert abs(frequency[np.argmax(power)] - 1 / 0.37) < 0.01
    auto_frequency, auto_power = obs.autopower(order=1, minimum_frequency=1.0, maximum_frequency=4.0)
    assert np.array_equal(auto_frequency, frequency) and np.array_equal(auto_power, power)
    # model(t, frequency): the fitted model magnitude at those times.
    best = frequency[np.argmax(power)]
    solution = obs.fit(24.0 / best, 1)
    assert np.allclose(obs.model(obs.t, best, order=1), solution.model_mag, atol=1e-4)


def test_plot_helpers_draw_when_matplotlib_is_there(tmp_path, realdata):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    obs = lcfit.read_observations(realdata / "EROS.V")
    periods = obs.grid(order=4, pmin=2, pmax=20)
    dsp, _ = obs.scan(periods)
    result = obs.search(pmin=2, pmax=20, compare=False)
    ax = obs.plot_periodogram(periods, dsp, minima=result.minima)
    assert len(ax.lines) == 1 + len(result.minima)
    solution = obs.fit(result.best.period_h, 4)
    ax = obs.plot_phased(solution)
    assert len(ax.lines) >= 1 and len(ax.containers) == obs.light_curves
    ax.figure.savefig(tmp_path / "phased.png")
    assert (tmp_path / "phased.png").stat().st_size > 1000


def test_plot_phased_draws_data_and_model_over_the_same_phases(realdata):
    # The model ran to phase 1.1 and the data stopped at 1.0: the first tenth of each light curve
    # is drawn again one cycle on, and only it.
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    obs = lcfit.read_observations(realdata / "EROS.V")
    solution = obs.fit(5.25811, 4)
    for cycles in (1.1, 1.0, 2.0, 0.5):
        ax = obs.plot_phased(solution, cycles=cycles)
        model = ax.lines[-1].get_xdata()
        assert model.min() == 0.0 and model.max() == pytest.approx(cycles)
        drawn = []
        for curve, container in enumerate(ax.containers):
            shown = np.sort(container.lines[0].get_xdata())
            phase = solution.phase[obs.curve == curve]
            expected = np.sort(np.concatenate([phase + k for k in range(int(np.ceil(cycles)))]))
            expected = expected[expected <= cycles]
            assert np.array_equal(shown, expected)
            drawn.append(shown)
        # Eros's night has observations in the first tenth of the cycle: beyond 1 once repeated.
        assert (np.concatenate(drawn).max() > 1.0) == (cycles > 1.0)
        matplotlib.pyplot.close(ax.figure)


def test_installed_package_is_where_debians_python_finds_it(tmp_path):
    import site
    import subprocess
    import sys
    from conftest import BUILD_DIR
    prefix = tmp_path / "prefix"
    done = run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)])
    assert done.returncode == 0, done.stderr
    relative = "lib/python%d.%d/dist-packages" % sys.version_info[:2]
    # For the prefix /usr/local, that is one of the folders Debian's python3 searches.
    assert "/usr/local/" + relative in site.getsitepackages()
    package = prefix / relative / "lcfit"
    assert (package / "__init__.py").exists() and (package / "survey.py").exists()
    script = ("import lcfit, numpy; o = lcfit.Observations([50000.1, 50000.2, 50000.3, 50000.4], [1, 2, 1, 2], "
              "[.01] * 4); print(lcfit.__file__); print(o.scan([5.0], order=1)[0].dtype)")
    env = {"PATH": "/usr/bin:/bin", "PYTHONPATH": str(prefix / relative)}
    shown = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert shown.returncode == 0, shown.stderr
    assert shown.stdout.splitlines() == [str(package / "__init__.py"), "float32"]


def test_lcfit_threads_caps_the_workers_as_elsewhere():
    import os
    import subprocess
    import sys
    for value, expected in [("3", "3"), ("1", "1"), ("", str(len(os.sched_getaffinity(0))))]:
        shown = subprocess.run([sys.executable, "-c", "import lcfit; print(lcfit.worker_count())"],
                               env=dict(os.environ, LCFIT_THREADS=value), capture_output=True, text=True)
        assert shown.stdout.strip() == expected, shown.stderr
    # A value it does not take is refused, naming the values it takes (it once ran on every CPU).
    refused = subprocess.run([sys.executable, "-c", "import lcfit"], env=dict(os.environ, LCFIT_THREADS="junk"),
                             capture_output=True, text=True)
    assert refused.returncode == 1
    assert "ImportError: LCFIT_THREADS=junk: takes a number of fit workers from 1 up" in refused.stderr


@pytest.mark.parametrize("call, wait", [
    ("o.scan(numpy.linspace(13, 14, 2000000), workers=1)", 0.5),
    # about a minute of scan on one worker
    ("o.search(1, 300, workers=1, compare=False, exact_scan=True)", 0.5),
    # some seconds of screen on one worker
    ("o.search(1, 300, workers=1, compare=False)", 0.5),
    # the scan done in under half a second, then some 300 s of bootstrap
    ("o.search(13, 14, workers=1, compare=False, bootstrap=1000)", 2.0),
], ids=["scan", "search", "screened search", "bootstrap"])
def test_ctrl_c_ends_a_long_scan_search_or_bootstrap(call, wait):
    import signal
    import subprocess
    import sys
    # Python's own handler, even where this test runs with Ctrl-C ignored (a background job).
    script = ("import lcfit, numpy, signal, sys, time\n"
              "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
              "o = lcfit.read_observations(sys.argv[1])\n"
              "print('start', flush=True)\n"
              "start = time.monotonic()\n"
              "try:\n"
              "    " + call + "\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted after %.1f s' % (time.monotonic() - start))\n")
    process = subprocess.Popen([sys.executable, "-c", script, str(REALDATA / "RRL21992.V")], stdout=subprocess.PIPE,
                               text=True)
    assert process.stdout.readline() == "start\n"
    time.sleep(wait)
    process.send_signal(signal.SIGINT)
    out, _ = process.communicate(timeout=60)
    assert out.startswith("interrupted after ") and float(out.split()[2]) < 30


def test_screened_search_equals_the_exact_scans(realdata):
    # A grid of some 7,600 trials, screened by default: the same document as the exact scan's.
    obs = lcfit.read_observations(realdata / "CEP0002.V")
    screened = obs.search(pmin=20, pmax=120, oversample=2)
    exact = obs.search(pmin=20, pmax=120, oversample=2, exact_scan=True)
    assert screened.to_dict() == exact.to_dict()
    # scan() is the exact fit at each period it is given, screened search or not.
    dsp, _ = obs.scan(np.array([screened.best.period_h]))
    assert dsp[0] == np.float32(screened.best.dsp)
