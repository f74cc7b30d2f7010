"""Degenerate and ill-posed fits: the cases of astropy's LombScargle tests that have no answer in
32-bit arithmetic, or none at all, ported to lcfit's astropy-shaped interface.

Each case is compared with astropy where astropy (double precision) is right, and with an exact
reference (mpmath at 40 digits, from the same stored values) where neither is: there the exact
rank and condition of the system say why lcfit answers NaN."""

import warnings

import numpy as np
import pytest

import lcfit
from conftest import binary, run

mpmath = pytest.importorskip("mpmath")

U = 2.0 ** -24  # float's unit roundoff


def weighted_system(obs, frequency, order):
    """The fit's weighted design matrix and right-hand side in double, from the stored values."""
    t = obs.t - obs.T0
    w = 1.0 / obs.err.astype(np.float64)
    columns = [np.ones_like(t)]
    for k in range(1, order + 1):
        phase = 2 * np.pi * k * frequency * t
        columns += [np.sin(phase), np.cos(phase)]
    return np.array(columns).T * w[:, None], obs.mag.astype(np.float64) * w


def exact(obs, frequency, order):
    """Power, rank and condition (largest over smallest singular value) at 40 digits; the
    chi-square is the distance of b from the columns' span, defined for any rank."""
    mpmath.mp.dps = 40
    a, b = weighted_system(obs, frequency, order)
    # The phases again at 40 digits: the double ones would put their rounding into the rank.
    t = [mpmath.mpf(float(x)) - mpmath.mpf(float(obs.T0)) for x in obs.t]
    w = [1 / mpmath.mpf(float(e)) for e in obs.err]
    rows = []
    for ti, wi in zip(t, w):
        row = [wi]
        for k in range(1, order + 1):
            phase = 2 * mpmath.pi * k * mpmath.mpf(float(frequency)) * ti
            row += [mpmath.sin(phase) * wi, mpmath.cos(phase) * wi]
        rows.append(row)
    A = mpmath.matrix(rows)
    B = mpmath.matrix([mpmath.mpf(float(m)) * wi for m, wi in zip(obs.mag, w)])
    U_, S, _ = mpmath.svd_r(A)
    s_max = max(S)
    rank = sum(1 for s in S if s > s_max * mpmath.mpf(10) ** -30)
    projection = mpmath.matrix(len(rows), 1)
    for j in range(len(S)):
        if S[j] > s_max * mpmath.mpf(10) ** -30:
            column = U_[:, j]
            projection += column * (column.T * B)[0]
    chi_square = mpmath.norm(B - projection) ** 2
    mean = sum(wi ** 2 * mpmath.mpf(float(m)) for m, wi in zip(obs.mag, w)) / sum(wi ** 2 for wi in w)
    chi_square0 = sum((wi * (mpmath.mpf(float(m)) - mean)) ** 2 for m, wi in zip(obs.mag, w))
    condition = s_max / min(S) if min(S) > 0 else mpmath.inf
    return float(1 - chi_square / chi_square0), rank, float(condition)


def tolerance(obs, frequency, order, power):
    """How far the 32-bit power may stand from a double-precision one. power = 1 - chi^2 / chi0^2,
    so its error is (1 - power) times the relative error of chi^2. Storing the weighted
    magnitudes b in 32 bits alone (u = 2^-24 each) moves the residual by up to u ||b||, chi^2 by
    2 u ||b|| / ||r|| of it: no 32-bit evaluation does better. Four such units allow for the
    elimination's own roundings (measured on these cases: at most 0.21 of one unit)."""
    a, b = weighted_system(obs, frequency, order)
    residual = b - a @ np.linalg.lstsq(a, b, rcond=None)[0]
    return 4 * 2 * U * np.linalg.norm(b) / np.linalg.norm(residual) * (1 - power)


def sinusoid(n, baseline=10.0, period=2.3, amplitude=0.1, noise=0.01, seed=0):
    rng = np.random.default_rng(seed)
    t = 50000.0 + np.sort(rng.uniform(0, baseline, n))
    return t, 15 + amplitude * np.sin(2 * np.pi * t / period) + rng.normal(0, noise, n), np.full(n, noise)


def constant(n):
    return np.linspace(50000.0, 50010.0, n), np.full(n, 12.0), np.full(n, 0.01)


def identical_times(n):
    _, mag, err = sinusoid(n)
    return np.full(n, 50003.3), mag, err


def two_times(n):
    _, mag, err = sinusoid(n)
    return np.where(np.arange(n) % 2 == 0, 50001.0, 50002.0), mag, err


def noise_within_errors(n):
    rng = np.random.default_rng(7)
    return np.linspace(50000.0, 50010.0, n), 12 + rng.normal(0, 0.01, n), np.full(n, 0.01)


# (case, observations, frequencies per day, order, expected):
#   "astropy": agrees with astropy's chi-square power within `tolerance`;
#   "constant": NaN everywhere and a warning naming the chi-square test;
#   "undetermined": NaN and a warning, where the exact system is rank-deficient or its
#       condition exceeds 4096 (the rank tolerance 2^-12 of analysis/fit_status.h);
#   "too few": ValueError, no degree of freedom left (as many parameters as observations, or
#       more): any period then fits exactly, and a power of 1 would tell none from another.
CASES = [
    ("one point", ([50000.0], [10.0], [0.1]), [0.5], 1, "too few"),
    ("two points", ([50000.0, 50001.0], [10.0, 10.5], [0.1, 0.1]), [0.3], 1, "too few"),
    ("three points, order 1", ([50000.0, 50001.3, 50002.1], [10.0, 10.5, 9.7], [0.01] * 3), [0.3, 0.37], 1, "too few"),
    ("four points, order 1", ([50000.0, 50001.3, 50002.1, 50003.4], [10.0, 10.5, 9.7, 10.2], [0.01] * 4),
     [0.3, 0.37], 1, "astropy"),
    ("five points, order 2", ([50000.0, 50001.3, 50002.1, 50003.4, 50004.0], [10.0, 10.5, 9.7, 10.2, 10.1],
                              [0.01] * 5), [0.3, 0.37], 2, "too few"),
    ("sinusoid, order 1", sinusoid(50), [0.2, 1 / 2.3, 0.7, 1.9], 1, "astropy"),
    ("sinusoid, order 3", sinusoid(80, seed=2), [0.2, 1 / 2.3, 0.7], 3, "astropy"),
    ("constant magnitudes", constant(40), [0.3, 0.37, 1.0], 1, "constant"),
    ("constant magnitudes, order 4", constant(40), [0.3, 1.0], 4, "constant"),
    ("noise within its errors", noise_within_errors(60), [0.3, 0.37], 1, "constant"),
    ("identical times", identical_times(40), [0.3, 0.37], 1, "undetermined"),
    ("two distinct times", two_times(40), [0.3, 0.7, 1.3], 1, "undetermined"),
    ("period 10x the baseline, order 1", sinusoid(50), [0.01], 1, "astropy"),
    ("period 1000x the baseline, order 1", sinusoid(50), [0.0001], 1, "undetermined"),
    ("period 10x the baseline, order 4", sinusoid(50), [0.01], 4, "undetermined"),
    ("period 5x the baseline, order 4", sinusoid(50), [0.02], 4, "undetermined"),
    ("period twice the baseline, order 4", sinusoid(50), [0.05], 4, "astropy"),
]


@pytest.mark.parametrize("case, data, frequencies, order, expected", CASES, ids=[c[0] for c in CASES])
def test_peer_cases(case, data, frequencies, order, expected):
    t, mag, err = data
    frequencies = np.asarray(frequencies, dtype=np.float64)
    if expected == "too few":
        obs = lcfit.Observations(t, mag, err)
        with pytest.raises(ValueError, match="too few"):
            obs.power(frequencies, order=order)
        return
    obs = lcfit.Observations(t, mag, err)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        power = obs.power(frequencies, order=order)
    messages = [str(w.message) for w in caught if issubclass(w.category, lcfit.NotDeterminedWarning)]
    references = [exact(obs, f, order) for f in frequencies]
    if expected == "constant":
        assert np.all(np.isnan(power))
        assert len(messages) == 1 and "do not vary beyond their uncertainties" in messages[0]
        assert not obs.variability()["varies"] and obs.variability()["probability"] >= 0.001
        return
    if expected == "undetermined":
        assert np.all(np.isnan(power))
        assert len(messages) == 1 and "do not determine the fit" in messages[0]
        for _, rank, condition in references:
            assert rank < obs.light_curves + 2 * order or condition > 4096
        return
    assert not messages
    astropy_timeseries = pytest.importorskip("astropy.timeseries")
    reference = astropy_timeseries.LombScargle(obs.t, obs.mag.astype(float), obs.err.astype(float),
                                               nterms=order).power(frequencies, method="chi2")
    for f, p, a, (e, rank, condition) in zip(frequencies, power, reference, references):
        # astropy is right here: full rank, well conditioned, and equal to the exact power.
        assert rank == 1 + 2 * order and condition < 4096 and abs(a - e) < 1e-9
        assert abs(p - a) <= tolerance(obs, f, order, a), (f, p, a)


def test_two_distinct_times_used_to_beat_the_exact_maximum():
    # The exact chi-square of two distinct times is that of a mean per time: no power above it
    # is possible. lcfit says "not determined" rather than report a 32-bit figure near it.
    obs = lcfit.Observations(*two_times(40))
    exact_power, rank, _ = exact(obs, 0.3, 1)
    mag, w = obs.mag.astype(float), 1 / obs.err.astype(float) ** 2
    chi0 = np.sum(w * (mag - np.average(mag, weights=w)) ** 2)
    chi_groups = sum(np.sum(w[obs.t == v] * (mag[obs.t == v] - np.average(mag[obs.t == v], weights=w[obs.t == v])) ** 2)
                     for v in np.unique(obs.t))
    assert rank == 2 and abs(exact_power - (1 - chi_groups / chi0)) < 1e-9
    scan = obs.scan([24 / 0.3], order=1)
    assert scan.status.tolist() == [lcfit.FitStatus.NOT_DETERMINED] and scan.rank.tolist() == [2]
    assert np.isnan(scan.dsp[0])


def test_search_of_constant_magnitudes_reports_no_period():
    obs = lcfit.Observations(*constant(60))
    result = obs.search(pmin=2, pmax=20, order=2)
    assert result.minima == [] and result.best is None
    variability = result.to_dict()["variability"]
    assert variability["varies"] is False and "do not vary beyond their uncertainties" in variability["reason"]
    assert "no period: the magnitudes do not vary beyond their uncertainties" in result.report()


def test_fit_of_many_observations_reports_the_double_precision_values():
    # A sinusoid whose noise equals its quoted errors: DSP 1 in double precision. At 10^5
    # observations the 32-bit sums give 1.34; the fit reports the double values and says why.
    rng = np.random.default_rng(1)
    n = 100_000
    t = np.sort(rng.uniform(0, 30, n)) + 58000.0
    mag = 14.5 + 0.1 * np.sin(2 * np.pi * t / 0.3123) + rng.normal(0, 0.02, n)
    obs = lcfit.Observations(t, mag, np.full(n, 0.02))
    with pytest.warns(lcfit.PrecisionWarning, match="100000 observations, more than the 16384"):
        dsp32, _ = obs.scan([0.3123 * 24], order=1)
    solution = obs.fit(0.3123 * 24, order=1)
    assert abs(dsp32[0] - 1) > 0.1
    assert solution.precision == "double" and "double-precision" in solution.precision_reason
    assert abs(solution.dsp - 1) < 0.01
    assert abs(solution.sine[0] ** 2 + solution.cosine[0] ** 2 - 0.1 ** 2) < 1e-4
    small_obs = lcfit.Observations(t[:10_000], mag[:10_000], np.full(10_000, 0.02))
    small = small_obs.fit(0.3123 * 24, order=1)
    assert small.precision == "32-bit" and small.precision_reason is None
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        small_obs.scan([0.3123 * 24], order=1)


# (observations, order): as many parameters as observations, then one observation more. The one
# rule on the observations is the same call in every front end: lcscan, the fit, the scan and the
# search of Python refuse the first alike, with the same words, and take the second.
@pytest.mark.parametrize("count, order, refused", [(3, 1, True), (4, 1, False), (5, 2, True), (6, 2, False)])
def test_zero_degrees_of_freedom_refused_alike_by_every_front_end(tmp_path, count, order, refused):
    t = [50000.0, 50001.3, 50002.1, 50003.4, 50004.0, 50004.7][:count]
    mag = [10.0, 10.5, 9.7, 10.2, 10.1, 9.9][:count]
    lines = ["time,mag,err"] + ["%.1f,%.1f,0.01" % (a, b) for a, b in zip(t, mag)]
    (tmp_path / "few.csv").write_text("\n".join(lines) + "\n")
    obs = lcfit.read_observations(str(tmp_path / "few.csv"))
    message = "%d observations are too few for 1 zero points and order %d" % (count, order)
    done = run([binary("lcscan"), "few.csv", "--order", str(order), "--periods", "20:40", "--no-table"], cwd=tmp_path)
    calls = [lambda: obs.fit(30.0, order), lambda: obs.scan([30.0], order=order),
             lambda: obs.power(np.array([0.8]), order=order)]
    if refused:
        assert done.returncode == 1 and done.stderr.startswith("lcscan: few.csv: " + message), done.stderr
        for call in calls:
            with pytest.raises(ValueError, match=message):
                call()
    else:
        assert message not in done.stderr
        for call in calls:
            call()
