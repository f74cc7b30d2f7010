/*
 * Scans a noiseless sinusoid sampled at the set's own times, so that dips away from its period
 * come from the sampling. spectralWindow turns the scan of that synthetic set into powers and
 * keeps the strongest dips as peaks; onWindowPeak then tests other periods against the kept peaks
 * only.
 */
#include "analysis/sampling_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/aliases.h"
#include "analysis/false_alarm.h"
#include "analysis/new_magnitudes.h"

namespace lcfit::analysis {

ObservationSet sinusoidAtTimes(const ObservationSet& set, double periodHours) {
  std::vector<double> magnitudes;
  magnitudes.reserve(set.observations.size());
  for (const Observation& obs : set.observations)
    magnitudes.push_back(12.0 + 0.1 * std::sin(2 * std::numbers::pi * obs.centredTime * 24.0 / periodHours));
  return withMagnitudes(set, magnitudes);
}

SpectralWindow spectralWindow(const ObservationSet& set, std::span<const double> grid, double periodHours,
                              std::int32_t order, double baselineDays, std::int32_t workers, std::size_t count,
                              const KeepGoing& keepGoing) {
  SpectralWindow window;
  window.period = periodHours;
  const ObservationSet sinusoid = sinusoidAtTimes(set, periodHours);
  // One harmonic: the classical window. At the search's order every subharmonic of a window
  // peak would dip too (those relations are named 2P and so on anyway).
  window.scan.reserve(grid.size());
  scanTrials(sinusoid, grid, 1, workers, [&](const ScanPoint& point) {
    window.scan.push_back(point);
    return !keepGoing || keepGoing();
  });
  // A scan stopped early still gets its powers below, but no peaks. A stop asked for after the
  // last trial counts as complete.
  window.complete = window.scan.size() == grid.size();
  const double null = zeroPointChiSquare(sinusoid);
  // One zero point per light curve, plus the sine and cosine of the single harmonic.
  const double dof = double(sinusoid.NTOT()) - sinusoid.NLC() - 2.0;
  for (const ScanPoint& p : window.scan) {
    const double dsp = p.dsp;
    // dsp squared times dof is the residual sum of squares, so power is the share of the
    // zero-point-only sum that the harmonic removes. Unfitted points get NaN, which keeps power
    // and scan on the same indices.
    window.power.push_back(p.fitted() && null > 0 ? 1.0 - dsp * dsp * dof / null : std::nan(""));
  }
  if (!window.complete) return window;
  // The dips: points below both fitted neighbours; the sinusoid's own is left out.
  const double own = 24.0 / periodHours;
  // In cycles per day: order 3 over 10 days gives 0.5 / 30, about 0.017. An order below 1 counts
  // as 1, which avoids dividing by zero.
  const double tolerance = 0.5 / (std::max(order, 1) * baselineDays);
  for (std::size_t i = 1; i + 1 < window.scan.size(); ++i) {
    const ScanPoint& p = window.scan[i];
    if (!p.fitted() || !window.scan[i - 1].fitted() || !window.scan[i + 1].fitted()) continue;
    // Only a strictly lower neighbour rules a point out, so equal neighbours both stay.
    if (p.dsp > window.scan[i - 1].dsp || p.dsp > window.scan[i + 1].dsp) continue;
    if (std::abs(24.0 / p.period - own) <= tolerance) continue;
    window.peaks.push_back({p.period, p.dsp, window.power[i], aliasRelation(periodHours, p.period, baselineDays, order)});
  }
  std::stable_sort(window.peaks.begin(), window.peaks.end(),
                   [](const WindowPeak& a, const WindowPeak& b) { return a.power > b.power; });
  if (window.peaks.size() > count) window.peaks.resize(count);
  return window;
}

bool onWindowPeak(const SpectralWindow& window, double periodHours, double baselineDays, std::int32_t order,
                  double least) {
  const double tolerance = 0.5 / (std::max(order, 1) * baselineDays);
  return std::any_of(window.peaks.begin(), window.peaks.end(), [&](const WindowPeak& peak) {
    return peak.power >= least && std::abs(24.0 / peak.period - 24.0 / periodHours) <= tolerance;
  });
}

}  // namespace lcfit::analysis
