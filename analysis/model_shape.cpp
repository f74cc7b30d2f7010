/*
 * A fit's harmonic coefficients are turned into a light curve shape: extremes, amplitude with its
 * sigma, maxima and an epoch. modelShape fits first, lets cycleExtremes sample the curve and
 * refine its extremes, then carries the coefficient covariance through to the amplitude.
 * Coefficients, covariance rows and the gradient must share one order, sine before cosine for each
 * harmonic. Values are magnitudes, so the faintest point is the largest value.
 */
#include "analysis/model_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/least_squares.h"
#include "analysis/period_scan.h"

namespace lcfit::analysis {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The fraction of a cycle of a time from T0, in radians (the engine reduces it the same way).
double phaseOf(double centredTime, double periodDays) {
  // Taking the floor brings times before T0 into the same cycle: -0.25 cycles becomes 0.75.
  const double cycles = centredTime / periodDays;
  return kTwoPi * (cycles - std::floor(cycles));
}

// The first derivative of Harmonics::at by angle; harmonic k has its sine at index 2k - 2 and its
// cosine at 2k - 1.
double slopeAt(const Harmonics& h, double angle) {
  double s = 0.0;
  for (std::int32_t k = 1; k <= h.order(); ++k) {
    const double a = h.terms[2 * k - 2], b = h.terms[2 * k - 1];
    s += k * (a * std::cos(k * angle) - b * std::sin(k * angle));
  }
  return s;
}

// The second derivative, by which Newton's method divides the slope.
double bendAt(const Harmonics& h, double angle) {
  double s = 0.0;
  for (std::int32_t k = 1; k <= h.order(); ++k) {
    const double a = h.terms[2 * k - 2], b = h.terms[2 * k - 1];
    s -= double(k) * k * (a * std::sin(k * angle) + b * std::cos(k * angle));
  }
  return s;
}

// An extremum found on the sampled curve made exact by Newton's steps on the slope (kept within
// the sample's neighbours, where the sampled extremum is the only one).
double polished(const Harmonics& h, double angle, double step) {
  double x = angle;
  for (int i = 0; i < 20; ++i) {
    const double bend = bendAt(h, x);
    // A curve without bend here, such as a constant one, would divide by zero.
    if (bend == 0.0) break;
    const double next = x - slopeAt(h, x) / bend;
    // A step that leaves the neighbourhood, or is NaN, is dropped and the last accepted angle
    // stands.
    if (!(std::abs(next - angle) <= step)) break;
    if (std::abs(next - x) < 1e-14) {
      x = next;
      break;
    }
    x = next;
  }
  return std::abs(x - angle) <= step ? x : angle;
}

}  // namespace

double Harmonics::at(double angle) const {
  double s = 0.0;
  for (std::int32_t k = 1; k <= order(); ++k) s += terms[2 * k - 2] * std::sin(k * angle) + terms[2 * k - 1] * std::cos(k * angle);
  return s;
}

Harmonics harmonicsOf(std::span<const float> coefficients, std::int32_t zeroPoints, std::int32_t order) {
  Harmonics h;
  // With 3 zero points and order 2 this reads coefficients 3 to 6, so the span must hold at least
  // zeroPoints + 2 * order values.
  for (std::int32_t j = 0; j < 2 * order; ++j) h.terms.push_back(coefficients[static_cast<std::size_t>(zeroPoints + j)]);
  return h;
}

CycleExtremes cycleExtremes(const Harmonics& h) {
  CycleExtremes out;
  if (h.order() == 0) return out;
  // The count grows with the order so that the highest harmonic has more than 64 samples in each
  // of its own cycles; order 2 gives 488.
  const std::size_t samples = 360 + 64 * static_cast<std::size_t>(h.order());
  const double step = kTwoPi / static_cast<double>(samples);
  std::vector<double> values(samples);
  for (std::size_t i = 0; i < samples; ++i) values[i] = h.at(step * static_cast<double>(i));
  const auto faint = std::max_element(values.begin(), values.end()) - values.begin();
  const auto bright = std::min_element(values.begin(), values.end()) - values.begin();
  out.faintest = polished(h, step * static_cast<double>(faint), step);
  out.brightest = polished(h, step * static_cast<double>(bright), step);
  out.amplitude = h.at(out.faintest) - h.at(out.brightest);
  // The turning points around the cycle from the faintest, alternately bright and faint; the
  // smallest swing is smoothed away (its two turning points dropped) while it is a ripple.
  struct Turn {
    double value;
    bool bright;
  };
  std::vector<Turn> turns;
  for (std::size_t n = 0; n < samples; ++n) {
    const std::size_t i = (static_cast<std::size_t>(faint) + n) % samples;
    const double before = values[(i + samples - 1) % samples], here = values[i], after = values[(i + 1) % samples];
    // One comparison is strict and the other not, so that a peak shared by two equal samples is
    // counted once.
    if (here > before && here >= after) turns.push_back({here, false});
    if (here < before && here <= after) turns.push_back({here, true});
  }
  const double ripple = 0.1 * out.amplitude;
  // With an amplitude of 1, turns at 0.5, -0.5, -0.45 and -0.48 have a smallest swing of 0.03,
  // below the ripple limit of 0.1. Dropping that pair leaves two turns and one maximum. The last
  // two turns are never removed.
  while (turns.size() > 2) {
    std::size_t smallest = 0;
    double swing = INFINITY;
    for (std::size_t i = 0; i < turns.size(); ++i) {
      const double d = std::abs(turns[i].value - turns[(i + 1) % turns.size()].value);
      if (d < swing) {
        swing = d;
        smallest = i;
      }
    }
    if (!(swing < ripple)) break;
    const std::size_t next = (smallest + 1) % turns.size();
    // The higher index goes first, since erasing the lower would shift it. The pair may wrap from
    // the last turn to the first.
    turns.erase(turns.begin() + static_cast<std::ptrdiff_t>(std::max(smallest, next)));
    turns.erase(turns.begin() + static_cast<std::ptrdiff_t>(std::min(smallest, next)));
  }
  // Maxima of light are minima of magnitude, hence the bright turns.
  out.maxima = static_cast<std::int32_t>(std::count_if(turns.begin(), turns.end(), [](const Turn& t) { return t.bright; }));
  return out;
}

std::optional<std::vector<double>> harmonicCovariance(const ObservationSet& set, double periodHours,
                                                      std::int32_t order, double dsp) {
  Columns columns;
  columns.rows = set.observations.size();
  columns.values.assign(columns.rows * 2 * static_cast<std::size_t>(order), 0.0);
  const double periodDays = periodHours / 24.0;
  for (std::size_t i = 0; i < columns.rows; ++i) {
    const Observation& obs = set.observations[i];
    const double angle = phaseOf(obs.centredTime, periodDays);
    for (std::int32_t k = 1; k <= order; ++k) {
      // Each column takes the index of its coefficient in Harmonics, which lets modelShape pair
      // the covariance with its gradient directly.
      columns.column(2 * k - 2)[i] = std::sin(k * angle) / obs.uncertainty;
      columns.column(2 * k - 1)[i] = std::cos(k * angle) / obs.uncertainty;
    }
  }
  // This must come before the inversion; otherwise the covariance would ignore what the zero
  // points can take up, and the sigma would come out too small.
  removeZeroPoints(set, columns);
  auto inverse = inverseNormal(columns);
  if (!inverse) return std::nullopt;
  for (double& v : *inverse) v *= dsp * dsp;
  return inverse;
}

ModelShape modelShape(const ObservationSet& set, double periodHours, std::int32_t order) {
  ModelShape shape;
  const TrialFit fit = fitAt(set, periodHours, order);
  // Order 0 has no harmonics and so no extremes; the shape goes back with fitted false.
  if (fit.status != 0 || fit.tablesTooLarge || order < 1) return shape;
  shape.fitted = true;
  shape.harmonics = harmonicsOf(fit.coefficients, set.NLC(), order);
  const CycleExtremes extremes = cycleExtremes(shape.harmonics);
  shape.amplitude = extremes.amplitude;
  shape.maxima = extremes.maxima;
  if (const auto covariance = harmonicCovariance(set, periodHours, order, fit.DSP)) {
    // The amplitude's change with the coefficients at fixed extremes (its slope there is 0).
    std::vector<double> g;
    // For order 1 with the faintest point at pi/2 and the brightest at 3 pi/2, the gradient is (2,
    // 0), so the amplitude's sigma is twice that of the sine coefficient.
    for (std::int32_t k = 1; k <= order; ++k) {
      g.push_back(std::sin(k * extremes.faintest) - std::sin(k * extremes.brightest));
      g.push_back(std::cos(k * extremes.faintest) - std::cos(k * extremes.brightest));
    }
    const std::size_t n = g.size();
    double variance = 0.0;
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = 0; b < n; ++b) variance += g[a] * (*covariance)[a * n + b] * g[b];
    // Rounding can push a tiny variance below zero; the sigma is then left empty rather than NaN.
    if (variance >= 0.0) shape.amplitudeSigma = std::sqrt(variance);
  }
  double weights = 0.0, weighted = 0.0;
  for (const Observation& obs : set.observations) {
    const double w = 1.0 / (double(obs.uncertainty) * obs.uncertainty);
    weights += w;
    weighted += w * obs.centredTime;
  }
  const double periodDays = periodHours / 24.0;
  const double first = extremes.faintest / kTwoPi * periodDays;  // days after T0
  // With a period of 0.25 days, first at 0.125 and a mean time of 10.3, the quotient 40.7 rounds
  // to 41 and the epoch falls 10.375 days after T0, within half a period of the mean.
  const double cycles = std::round((weighted / weights - first) / periodDays);
  shape.epochMinimumLight = set.T0 + first + cycles * periodDays;
  return shape;
}

}  // namespace lcfit::analysis
