/*
 * Finds periodic signals one at a time and, for each candidate, fits all of them together to the
 * original observations. findSignals drives the search: a candidate period comes from its caller
 * or from a scan of the residuals, jointFit fits it along with the signals already kept, and
 * withoutModel makes the residuals on which the noise is measured and which the next scan uses. A
 * candidate that fails the joint fit or the signal-to-noise test ends the search, and the previous
 * joint fit is what gets reported. The joint fit's indices rely on one layout: sine and cosine
 * pairs signal by signal, then one frequency per signal.
 */
#include "analysis/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/least_squares.h"
#include "analysis/model_shape.h"
#include "analysis/period_scan.h"
#include "analysis/scan_minima.h"
#include "analysis/new_magnitudes.h"

namespace lcfit::analysis {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kMostIterations = 50;
constexpr std::size_t kMostNoiseFrequencies = 100;

// Weights are inverse squares, so an uncertainty of 0.01 counts four times as much as one of 0.02.
// Timing the harmonics from this mean keeps their phases less correlated with the frequencies than
// a distant origin would.
double weightedMeanTime(const ObservationSet& set) {
  double weights = 0.0, sum = 0.0;
  for (const Observation& obs : set.observations) {
    const double w = 1.0 / (double(obs.uncertainty) * obs.uncertainty);
    weights += w;
    sum += w * obs.centredTime;
  }
  return sum / weights;
}

// The weighted magnitudes with the zero points taken out, and the residual sum of squares of the
// linear fit of `columns` to them.
struct LinearFit {
  std::vector<double> coefficients;
  std::vector<double> residuals;  // weighted
  double chiSquare = 0.0;
};

// Solves the normal equations: the inverse matrix times the columns' projections on the target
// gives the coefficients, and taking out each column's share leaves the residuals. Columns and
// target must both be divided by the uncertainties for the sum of squares to be a chi-square.
// Gives nothing when there is no inverse.
std::optional<LinearFit> linearFit(const Columns& columns, std::span<const double> target) {
  const auto inverse = inverseNormal(columns);
  if (!inverse) return std::nullopt;
  const std::size_t n = columns.count();
  std::vector<double> projected(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    const auto x = columns.column(j);
    for (std::size_t i = 0; i < columns.rows; ++i) projected[j] += x[i] * target[i];
  }
  LinearFit fit;
  fit.coefficients.assign(n, 0.0);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b) fit.coefficients[a] += (*inverse)[a * n + b] * projected[b];
  fit.residuals.assign(target.begin(), target.end());
  for (std::size_t j = 0; j < n; ++j) {
    const auto x = columns.column(j);
    for (std::size_t i = 0; i < columns.rows; ++i) fit.residuals[i] -= fit.coefficients[j] * x[i];
  }
  for (const double r : fit.residuals) fit.chiSquare += r * r;
  return fit;
}

// The harmonic columns (weighted, zero points not yet taken out) of every signal.
Columns harmonicColumns(const ObservationSet& set, std::span<const double> frequencies,
                        std::span<const std::int32_t> orders, double meanTime) {
  // Columns run signal by signal, sine before cosine: orders 2 and 1 give s1 c1 s2 c2, then s1 c1,
  // six in all. jointFit walks the coefficients in this same order.
  Columns columns;
  columns.rows = set.observations.size();
  std::size_t count = 0;
  for (const std::int32_t k : orders) count += 2 * static_cast<std::size_t>(k);
  columns.values.assign(columns.rows * count, 0.0);
  std::size_t j = 0;
  for (std::size_t s = 0; s < frequencies.size(); ++s) {
    for (std::int32_t k = 1; k <= orders[s]; ++k, j += 2) {
      for (std::size_t i = 0; i < columns.rows; ++i) {
        const Observation& obs = set.observations[i];
        const double angle = kTwoPi * frequencies[s] * k * (obs.centredTime - meanTime);
        columns.column(j)[i] = std::sin(angle) / obs.uncertainty;
        columns.column(j + 1)[i] = std::cos(angle) / obs.uncertainty;
      }
    }
  }
  return columns;
}

// The semi-amplitude of the strongest harmonic of the engine's fit at `periodHours` and `order`,
// and which harmonic that is.
std::optional<std::pair<double, std::int32_t>> strongestHarmonic(const ObservationSet& set, double periodHours,
                                                                 std::int32_t order) {
  const TrialFit fit = fitAt(set, periodHours, order);
  if (fit.status != 0 || fit.tablesTooLarge) return std::nullopt;
  std::pair<double, std::int32_t> best{0.0, 1};
  for (std::int32_t k = 1; k <= order; ++k) {
    // The zero points come first, one per light curve, so with 3 light curves the second
    // harmonic's pair is at 5 and 6.
    const auto at = static_cast<std::size_t>(set.NLC() + 2 * (k - 1));
    const double a = std::hypot(double(fit.coefficients[at]), double(fit.coefficients[at + 1]));
    if (a > best.first) best = {a, k};
  }
  return best;
}

// The mean semi-amplitude of one-harmonic fits to `residuals` at frequencies spread evenly over
// the noise window around `frequency` (per day; those at or below 0 left out).
std::pair<double, std::int32_t> noiseAround(const ObservationSet& residuals, double frequency) {
  double sum = 0.0;
  std::int32_t count = 0;
  for (std::size_t i = 0; i < kMostNoiseFrequencies; ++i) {
    // The steps include both edges of the window. Around 0.3 a day they run from -0.2 to 0.8, and
    // the 20 values at or below 0 are skipped, leaving at most 80 in the mean.
    const double f = frequency + kNoiseWindowCycles * (double(i) / (kMostNoiseFrequencies - 1) - 0.5);
    if (!(f > 0)) continue;
    if (const auto a = strongestHarmonic(residuals, 24.0 / f, 1)) {
      sum += a->first;
      ++count;
    }
  }
  return {count ? sum / count : std::nan(""), count};
}

}  // namespace

// `initial` and `orders` must have the same length. Every early return leaves `fitted` false, and
// a caller must test that first, since the frequencies may have moved by then while the
// coefficients and covariance are still empty.
JointFit jointFit(const ObservationSet& set, std::span<const double> initial, std::span<const std::int32_t> orders,
                  bool refineFrequencies) {
  JointFit out;
  out.meanTime = weightedMeanTime(set);
  out.frequencies.assign(initial.begin(), initial.end());
  const std::vector<double> target = magnitudesWithoutZeroPoints(set);
  const std::size_t signals = initial.size();
  std::size_t harmonics = 0;
  for (const std::int32_t k : orders) harmonics += 2 * static_cast<std::size_t>(k);
  const std::int64_t parameters = set.NLC() + static_cast<std::int64_t>(harmonics) +
                                  (refineFrequencies ? static_cast<std::int64_t>(signals) : 0);
  // For example, 200 observations in 3 light curves with orders 4 and 2 and refined frequencies
  // leave 200 - (3 + 12 + 2) = 183. The variances are later scaled by a division by this number.
  out.degreesOfFreedom = static_cast<std::int32_t>(set.NTOT() - parameters);
  if (out.degreesOfFreedom <= 0) return out;

  // Gauss-Newton in the frequencies, the linear coefficients solved exactly at each step (the
  // variable projection): each step's Jacobian holds the harmonic and the frequency columns. The
  // pass after the last step makes the covariance at the frequencies kept.
  std::optional<LinearFit> linear;
  Columns full;
  for (int iteration = 0;; ++iteration) {
    Columns columns = harmonicColumns(set, out.frequencies, orders, out.meanTime);
    removeZeroPoints(set, columns);
    linear = linearFit(columns, target);
    if (!linear) return out;
    full = std::move(columns);
    out.iterations = iteration;
    if (!refineFrequencies) break;
    // Resizing keeps the harmonic columns and appends one per signal, so frequency s has index
    // harmonics + s in the step, the inverse and the covariance.
    full.values.resize(full.rows * (harmonics + signals), 0.0);
    Columns slopes;
    slopes.rows = full.rows;
    slopes.values.assign(full.rows * signals, 0.0);
    std::size_t j = 0;
    for (std::size_t s = 0; s < signals; ++s) {
      const std::span<double> d = slopes.column(s);
      for (std::int32_t k = 1; k <= orders[s]; ++k, j += 2) {
        const double a = linear->coefficients[j], b = linear->coefficients[j + 1];
        for (std::size_t i = 0; i < full.rows; ++i) {
          const Observation& obs = set.observations[i];
          const double t = obs.centredTime - out.meanTime;
          const double angle = kTwoPi * out.frequencies[s] * k * t;
          // This is the derivative of a sin(2 pi f k t) + b cos(2 pi f k t) by f, summed over the
          // signal's harmonics because they share one frequency.
          d[i] += kTwoPi * k * t * (a * std::cos(angle) - b * std::sin(angle)) / obs.uncertainty;
        }
      }
    }
    removeZeroPoints(set, slopes);
    std::copy(slopes.values.begin(), slopes.values.end(),
              full.values.begin() + static_cast<std::ptrdiff_t>(full.rows * harmonics));
    // The exit comes only after the columns are rebuilt, so that `linear` and `full` belong to the
    // frequencies in `out`. Leaving as soon as `converged` is set would pair the new frequencies
    // with the old covariance.
    if (out.converged || iteration >= kMostIterations) break;
    // The step is fitted to what the linear solution leaves. Only its frequency part is used,
    // because the next pass solves the harmonic coefficients afresh.
    const auto step = linearFit(full, linear->residuals);
    const auto inverse = inverseNormal(full);
    if (!step || !inverse) return out;
    const std::size_t n = harmonics + signals;
    const double scale = linear->chiSquare / out.degreesOfFreedom;
    bool small = true;
    std::vector<double> next = out.frequencies;
    for (std::size_t s = 0; s < signals; ++s) {
      const double delta = step->coefficients[harmonics + s];
      const double sigma = std::sqrt(std::max(0.0, (*inverse)[(harmonics + s) * n + harmonics + s] * scale));
      // Each frequency must move by at most a thousandth of its own uncertainty. The negated
      // comparison makes a NaN count as not small.
      if (!(std::abs(delta) <= 1e-3 * sigma)) small = false;
      next[s] += delta;
    }
    // A step that does not lower the chi-square is halved until it does; none that does: the
    // frequencies are at the minimum to working precision.
    bool taken = false;
    for (int halving = 0; halving < 30 && !taken; ++halving) {
      Columns trial = harmonicColumns(set, next, orders, out.meanTime);
      removeZeroPoints(set, trial);
      const auto trialFit = linearFit(trial, target);
      if (trialFit && trialFit->chiSquare <= linear->chiSquare) {
        taken = true;
      } else {
        // All frequencies go halfway back together, which keeps the step's direction: 0.08 is
        // followed by 0.04, then 0.02.
        for (std::size_t s = 0; s < signals; ++s) next[s] = out.frequencies[s] + (next[s] - out.frequencies[s]) / 2;
      }
    }
    if (taken) out.frequencies = next;
    if (small || !taken) out.converged = true;
  }
  // A fit at fixed frequencies leaves the loop on its first pass without setting `converged`, so
  // only a refined one is held to it.
  if (refineFrequencies && !out.converged) return out;
  const auto inverse = inverseNormal(full);
  if (!inverse) return out;
  out.chiSquare = linear->chiSquare;
  const double scale = out.chiSquare / out.degreesOfFreedom;
  out.covariance = *inverse;
  for (double& v : out.covariance) v *= scale;
  out.coefficients = linear->coefficients;
  out.model.assign(set.observations.size(), 0.0);
  out.signalModels.assign(signals, std::vector<double>(set.observations.size(), 0.0));
  // These columns do not go through removeZeroPoints, so the model is the plain sum of sines and
  // cosines. Multiplying by the uncertainty below undoes the weight and gives magnitudes.
  const Columns columns = harmonicColumns(set, out.frequencies, orders, out.meanTime);
  // `last` is the column just past the current signal: with orders 2 and 1 it starts at 4, and
  // column 4 moves on to the second signal and raises it to 6.
  std::size_t signal = 0, last = 2 * static_cast<std::size_t>(orders.empty() ? 0 : orders[0]);
  for (std::size_t j = 0; j < columns.count(); ++j) {
    while (j >= last) last += 2 * static_cast<std::size_t>(orders[++signal]);
    const auto x = columns.column(j);
    for (std::size_t i = 0; i < columns.rows; ++i) {
      const double part = out.coefficients[j] * x[i] * set.observations[i].uncertainty;
      out.model[i] += part;
      out.signalModels[signal][i] += part;
    }
  }
  out.fitted = true;
  return out;
}

// `model` needs one value per observation, in the set's order. The zero points are not part of it,
// so they stay in the result for later fits to solve again.
ObservationSet withoutModel(const ObservationSet& set, std::span<const double> model) {
  std::vector<double> magnitudes;
  magnitudes.reserve(set.observations.size());
  for (std::size_t i = 0; i < set.observations.size(); ++i)
    magnitudes.push_back(double(set.observations[i].magnitude) - model[i]);
  return withMagnitudes(set, magnitudes);
}

// The nearest candidate within twice the combined uncertainty wins, and a tie keeps the one tried
// first. With f1 = 5 and f2 = 3, a frequency of 7 is "2f1-f2"; with sigmas of 0.01 throughout, the
// limit is 2 sqrt(0.0001 + 0.0004 + 0.0001), about 0.049.
std::string combinationOf(std::span<const Signal> earlier, double frequency, double sigma) {
  const auto term = [](int n, std::size_t i, bool first) {
    std::string text = n < 0 ? "-" : first ? "" : "+";
    if (std::abs(n) != 1) text += std::to_string(std::abs(n));
    return text + "f" + std::to_string(i + 1);
  };
  std::string best;
  double closest = INFINITY;
  const auto consider = [&](double value, double variance, const std::string& name) {
    const double distance = std::abs(frequency - value);
    if (distance <= 2.0 * std::sqrt(sigma * sigma + variance) && distance < closest) {
      closest = distance;
      best = name;
    }
  };
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const double si = earlier[i].frequencySigma.value_or(0.0);
    for (const int n : {2, 3}) consider(n * earlier[i].frequency, n * n * si * si, term(n, i, true));
    for (std::size_t j = i + 1; j < earlier.size(); ++j) {
      const double sj = earlier[j].frequencySigma.value_or(0.0);
      for (const int a : {-2, -1, 1, 2})
        for (const int b : {-2, -1, 1, 2}) {
          const double value = a * earlier[i].frequency + b * earlier[j].frequency;
          if (!(value > 0)) continue;
          // Written with the positive term first: "2f1-f2", "f2-f1".
          const std::string name =
              a > 0 ? term(a, i, true) + term(b, j, false) : term(b, j, true) + term(a, i, false);
          consider(value, a * a * si * si + b * b * sj * sj, name);
        }
    }
  }
  return best;
}

SignalsResult findSignals(const ObservationSet& set, std::span<const double> grid, double firstPeriod,
                          std::int32_t firstOrder, std::int32_t order, std::int32_t count, double baselineDays,
                          std::int32_t workers) {
  SignalsResult result;
  result.requested = count;
  std::vector<double> frequencies;
  std::vector<std::int32_t> orders;
  std::vector<double> snrs;
  std::vector<std::int32_t> noiseCounts;
  std::vector<std::int32_t> strongest;
  ObservationSet residuals = set;  // what the signals kept so far leave
  JointFit kept;
  for (std::int32_t n = 0; n < count; ++n) {
    double period = firstPeriod;
    std::int32_t k = firstOrder;
    if (n > 0) {
      MinimaRequest request;
      request.order = order;
      request.degreesOfFreedom = double(residuals.NTOT()) - residuals.NLC() - 2.0 * order;
      request.baselineDays = baselineDays;
      request.count = 1;
      request.set = &residuals;
      request.workers = workers;
      const std::vector<ScanPoint> scan = scanPeriods(residuals, grid, order, workers);
      const std::span<const ScanPoint> curves[] = {scan};
      const std::vector<FoundMinimum> minima = minimaOfScans(curves, request);
      if (minima.empty() || !minima[0].fitted) {
        result.stop = "the residuals' scan has no minimum";
        break;
      }
      period = minima[0].period;
      k = order;
    }
    // The amplitude spectrum's height at each harmonic's frequency (one-harmonic fits, as the noise
    // is measured), the highest kept.
    std::optional<std::pair<double, std::int32_t>> amplitude;
    // A 6 h period is tried at 6, 3, 2 h and so on, in the residuals that still contain this
    // candidate.
    for (std::int32_t h = 1; h <= k; ++h)
      if (const auto a = strongestHarmonic(residuals, period / h, 1); a && (!amplitude || a->first > amplitude->first))
        amplitude = std::pair{a->first, h};
    std::vector<double> tryFrequencies = frequencies;
    std::vector<std::int32_t> tryOrders = orders;
    tryFrequencies.push_back(24.0 / period);
    tryOrders.push_back(k);
    // The fit goes to the original set, not to the residuals, so that the earlier signals and the
    // zero points can readjust to the new one instead of keeping errors it had caused.
    JointFit joint = jointFit(set, tryFrequencies, tryOrders);
    if (!joint.fitted) {
      result.stop = "the joint fit with signal " + std::to_string(n + 1) + " at " + std::to_string(period) +
                    " h could not be made (columns not independent, no degrees of freedom, or no convergence)";
      break;
    }
    const ObservationSet left = withoutModel(set, joint.model);
    const std::int32_t harmonic = amplitude ? amplitude->second : 1;
    // The noise is taken with the candidate removed, around its strongest harmonic: for 6 h and
    // harmonic 2 that is 2 * 24 / 6 = 8 a day.
    const auto [noise, noiseCount] = noiseAround(left, harmonic * 24.0 / period);
    const double snr = amplitude && noise > 0 ? amplitude->first / noise : std::nan("");
    // A missing amplitude or noise makes the ratio NaN, and the negated test stops on that too.
    // Nothing of the candidate has been stored yet.
    if (!(snr >= kSignalToNoiseStop)) {
      char text[160];
      std::snprintf(text, sizeof text, "signal %d at %.8g h has a signal-to-noise ratio of %.3g, below %g", n + 1,
                    period, snr, kSignalToNoiseStop);
      result.stop = text;
      break;
    }
    // The refined frequencies start the next joint fit. They must be copied before `joint` is
    // moved from below.
    frequencies = joint.frequencies;
    orders = tryOrders;
    snrs.push_back(snr);
    noiseCounts.push_back(noiseCount);
    strongest.push_back(harmonic);
    kept = std::move(joint);
    residuals = left;
  }
  if (!kept.fitted) return result;
  result.iterations = kept.iterations;
  result.converged = kept.converged;
  result.degreesOfFreedom = kept.degreesOfFreedom;
  result.dsp = std::sqrt(kept.chiSquare / kept.degreesOfFreedom);
  std::size_t harmonics = 0;
  for (const std::int32_t k : orders) harmonics += 2 * static_cast<std::size_t>(k);
  // This is the side of the covariance matrix: with orders 4 and 2 it is 14, and the second
  // frequency's variance is at row and column 13.
  const std::size_t n = harmonics + orders.size();
  std::size_t first = 0;
  for (std::size_t s = 0; s < orders.size(); ++s) {
    Signal signal;
    signal.order = orders[s];
    signal.frequency = kept.frequencies[s];
    signal.period = 24.0 / signal.frequency;
    const double variance = kept.covariance[(harmonics + s) * n + harmonics + s];
    if (variance >= 0) {
      signal.frequencySigma = std::sqrt(variance);
      // From P = 24 / f: a sigma of 0.001 at 8 a day gives 24 * 0.001 / 64 = 0.000375 h.
      signal.sigma = 24.0 * *signal.frequencySigma / (signal.frequency * signal.frequency);
    }
    signal.harmonics.assign(kept.coefficients.begin() + static_cast<std::ptrdiff_t>(first),
                            kept.coefficients.begin() + static_cast<std::ptrdiff_t>(first + 2 * orders[s]));
    Harmonics h;
    h.terms = signal.harmonics;
    const CycleExtremes extremes = cycleExtremes(h);
    signal.amplitude = extremes.amplitude;
    // The amplitude is the signal at its faintest phase less that at its brightest, so its
    // gradient by each coefficient is a difference of sines or cosines. Shifts of the two phases
    // add nothing to first order, as the curve is flat there. For a pure sine with positive s1 the
    // gradient is (2, 0), and the uncertainty is twice that of s1.
    double amplitudeVariance = 0.0;
    for (std::int32_t a = 1; a <= orders[s]; ++a)
      for (std::int32_t b = 1; b <= orders[s]; ++b) {
        const double ga[2] = {std::sin(a * extremes.faintest) - std::sin(a * extremes.brightest),
                              std::cos(a * extremes.faintest) - std::cos(a * extremes.brightest)};
        const double gb[2] = {std::sin(b * extremes.faintest) - std::sin(b * extremes.brightest),
                              std::cos(b * extremes.faintest) - std::cos(b * extremes.brightest)};
        for (int u = 0; u < 2; ++u)
          for (int v = 0; v < 2; ++v)
            amplitudeVariance += ga[u] * gb[v] *
                                 kept.covariance[(first + 2 * (a - 1) + u) * n + first + 2 * (b - 1) + v];
      }
    if (amplitudeVariance >= 0) signal.amplitudeSigma = std::sqrt(amplitudeVariance);
    // The faintest point nearest the mean time (the harmonics' origin).
    signal.epochMinimumLight = set.T0 + kept.meanTime + extremes.faintest / kTwoPi / signal.frequency;
    // Past half a cycle, the previous faintest point is nearer: at 8 a day, phase 0.75 is 0.09375
    // days after the mean time, and one cycle less puts it 0.03125 days before.
    if (extremes.faintest / kTwoPi > 0.5) signal.epochMinimumLight -= 1.0 / signal.frequency;
    signal.snr = snrs[s];
    signal.noiseFrequencies = noiseCounts[s];
    signal.strongestHarmonic = strongest[s];
    // This must come before the push below, so that a signal is compared only with earlier ones
    // and not with itself.
    signal.combination = combinationOf(std::span(result.signals), signal.frequency, signal.frequencySigma.value_or(0.0));
    result.signals.push_back(std::move(signal));
    first += 2 * static_cast<std::size_t>(orders[s]);
  }
  return result;
}

}  // namespace lcfit::analysis
