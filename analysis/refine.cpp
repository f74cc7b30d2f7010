#include "analysis/refine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/dips.h"
#include "analysis/double_check.h"
#include "analysis/settings_line.h"

namespace lcfit::analysis {

namespace {

constexpr int kFineIntervals = 40;
constexpr int kZoomLevels = 3;

std::size_t lowestPoint(std::span<const ScanPoint> scan) {
  std::size_t best = scan.size();
  for (std::size_t i = 0; i < scan.size(); ++i)
    if (scan[i].fitted() && (best == scan.size() || scan[i].dsp < scan[best].dsp)) best = i;
  return best;
}

}  // namespace

std::pair<double, double> bracketAround(std::span<const ScanPoint> scan, std::size_t index) {
  double low = scan[index].period, high = scan[index].period;
  for (std::size_t i = index; i-- > 0;)
    if (scan[i].fitted()) {
      low = scan[i].period;
      break;
    }
  for (std::size_t i = index + 1; i < scan.size(); ++i)
    if (scan[i].fitted()) {
      high = scan[i].period;
      break;
    }
  return {low, high};
}

namespace {

// The bottom of the dip around `low`..`high` from fine scans made by `scan`, zooming in while
// the fine step is coarse beside the uncertainty.
template <class Scan>
double fineBottom(double low, double high, double vertex, double degreesOfFreedom, RefinedMinimum& result,
                  const Scan& scan) {
  for (int level = 0; level < kZoomLevels && high > low; ++level) {
    std::vector<double> periods;
    for (int i = 0; i <= kFineIntervals; ++i) periods.push_back(low + (high - low) * i / kFineIntervals);
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
    const std::vector<ScanPoint> fine = scan(periods);
    result.fits += fine.size();
    const std::size_t best = lowestPoint(fine);
    if (best == fine.size()) break;
    vertex = fine[best].period;
    const auto bottom = fitBottom(fine, best, degreesOfFreedom);
    if (!bottom) break;
    vertex = bottom->period;
    result.sigma = periodSigma(*bottom, degreesOfFreedom);
    // Zoom in while the fine step is coarse beside the uncertainty: the parabola then rests on
    // points within a few sigma of the bottom.
    if (!result.sigma || bottom->points >= 7 || high - low <= 16 * *result.sigma) break;
    low = vertex - 4 * *result.sigma;
    high = vertex + 4 * *result.sigma;
  }
  return vertex;
}

// The fit at the typeable period nearest `vertex`, into `result`.
TrialFit fitAtField(const ObservationSet& set, double vertex, std::int32_t order, RefinedMinimum& result) {
  const auto text = periodFieldText(vertex);
  result.periodText = text.value_or("");
  result.period = text ? periodFromField(*text) : vertex;
  TrialFit fit = fitAt(set, result.period, order);
  result.fits += 1;
  result.status = statusOf(fit.status, fit.tablesTooLarge);
  result.fitted = result.status == FitStatus::fitted;
  if (result.fitted) {
    result.dsp = fit.DSP;
    result.pe = fit.PE;
  }
  return fit;
}

}  // namespace

RefinedMinimum refineMinimum(const ObservationSet& set, std::span<const ScanPoint> scan, std::size_t lowest,
                             std::int32_t order, double degreesOfFreedom, bool fineScan, std::int32_t workers) {
  RefinedMinimum result;
  result.scanPeriod = scan[lowest].period;
  result.scanDsp = scan[lowest].dsp;
  double vertex = scan[lowest].period;
  bool resolved = false;
  if (const auto bottom = fitBottom(scan, lowest, degreesOfFreedom)) {
    vertex = bottom->period;
    result.sigma = periodSigma(*bottom, degreesOfFreedom);
    // A scan that steps finely beside the uncertainty already holds its bottom: fits finer
    // than its step would rest on DSPs that differ only by their rounding.
    const auto [low, high] = bracketAround(scan, lowest);
    resolved = result.sigma && bottom->points >= 7 && (high - low) / 2 <= *result.sigma / 10;
  }
  if (fineScan && !resolved) {
    const auto [low, high] = bracketAround(scan, lowest);
    vertex = fineBottom(low, high, vertex, degreesOfFreedom, result, [&](const std::vector<double>& periods) {
      return scanPeriods(set, periods, order, workers);
    });
  }
  const TrialFit fit = fitAtField(set, vertex, order, result);
  const PrecisionCheck check = checkPrecision(set, result.period, order, fit);
  if (!check.usesDouble) {
    result.precisionReason = check.reason;  // empty, or why no check was made
    return result;
  }
  // The 32-bit sums have lost the fit: its DSP, and the fine scans' bottom with it, are
  // rounding. The dip is found again in double precision, and its values are those.
  result.doublePrecision = true;
  result.precisionReason = check.reason;
  if (fineScan) {
    const auto [low, high] = bracketAround(scan, lowest);
    vertex = fineBottom(low, high, result.period, degreesOfFreedom, result,
                        [&](const std::vector<double>& periods) { return scanInDouble(set, periods, order); });
    fitAtField(set, vertex, order, result);
  }
  const DoubleFit reference = fitInDouble(set, result.period, order);
  result.fits += 1;
  result.fitted = reference.determined;
  result.status = reference.determined ? FitStatus::fitted : FitStatus::notDetermined;
  result.dsp = static_cast<float>(reference.dsp);
  result.pe = static_cast<float>(reference.pe);
  return result;
}

}  // namespace lcfit::analysis
