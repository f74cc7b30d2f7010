#include "analysis/refine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "analysis/dips.h"
#include "analysis/double_check.h"
#include "analysis/settings_line.h"
#include "fit/split_pool.h"

namespace lcfit::analysis {

namespace {

constexpr int kFineIntervals = 40;
constexpr int kZoomLevels = 3;

// Returns scan.size() when no point has a fit; of equal DSPs the first wins.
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

// The bottom of the dip around `low`..`high` from fine scans, zooming in while the fine step is
// coarse beside the uncertainty: each level's periods, then what its scan makes of them.
class FineBottom {
 public:
  FineBottom(double low, double high, double vertex) : low_(low), high_(high), vertex_(vertex) {}

  bool more() const { return !done_ && level_ < kZoomLevels && high_ > low_; }

  std::vector<double> periods() const {
    std::vector<double> periods;
    for (int i = 0; i <= kFineIntervals; ++i) periods.push_back(low_ + (high_ - low_) * i / kFineIntervals);
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
    return periods;
  }

  void take(std::span<const ScanPoint> fine, double degreesOfFreedom, RefinedMinimum& result) {
    ++level_;
    done_ = true;
    result.fits += fine.size();
    const std::size_t best = lowestPoint(fine);
    if (best == fine.size()) return;
    vertex_ = fine[best].period;
    const auto bottom = fitBottom(fine, best, degreesOfFreedom);
    if (!bottom) return;
    vertex_ = bottom->period;
    result.sigma = periodSigma(*bottom, degreesOfFreedom);
    // Zoom in while the fine step is coarse beside the uncertainty: the parabola then rests on
    // points within a few sigma of the bottom.
    if (!result.sigma || bottom->points >= 7 || high_ - low_ <= 16 * *result.sigma) return;
    low_ = vertex_ - 4 * *result.sigma;
    high_ = vertex_ + 4 * *result.sigma;
    done_ = false;
  }

  double vertex() const { return vertex_; }

 private:
  double low_, high_, vertex_;
  int level_ = 0;
  bool done_ = false;
};

template <class Scan>
double fineBottom(double low, double high, double vertex, double degreesOfFreedom, RefinedMinimum& result,
                  const Scan& scan) {
  FineBottom search(low, high, vertex);
  while (search.more()) search.take(scan(search.periods()), degreesOfFreedom, result);
  return search.vertex();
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


// The bottom as the scan's own points give it, and whether they settle it.
struct ScanBottom {
  double vertex = 0.0;
  bool resolved = false;
};

ScanBottom scanBottom(std::span<const ScanPoint> scan, std::size_t lowest, double degreesOfFreedom,
                      RefinedMinimum& result) {
  ScanBottom out;
  result.scanPeriod = scan[lowest].period;
  result.scanDsp = scan[lowest].dsp;
  out.vertex = scan[lowest].period;
  if (const auto bottom = fitBottom(scan, lowest, degreesOfFreedom)) {
    out.vertex = bottom->period;
    result.sigma = periodSigma(*bottom, degreesOfFreedom);
    // A scan that steps finely beside the uncertainty already holds its bottom: fits finer
    // than its step would rest on DSPs that differ only by their rounding.
    const auto [low, high] = bracketAround(scan, lowest);
    out.resolved = result.sigma && bottom->points >= 7 && (high - low) / 2 <= *result.sigma / 10;
  }
  return out;
}

// From the vertex of the fine scans on: the fit at the typeable period, its check in double
// precision, and the dip found again in double precision where the 32-bit fit lost it.
void finishMinimum(const ObservationSet& set, std::span<const ScanPoint> scan, std::size_t lowest, double vertex,
                   std::int32_t order, double degreesOfFreedom, bool fineScan, RefinedMinimum& result) {
  const TrialFit fit = fitAtField(set, vertex, order, result);
  const PrecisionCheck check = checkPrecision(set, result.period, order, fit);
  if (!check.usesDouble) {
    result.precisionReason = check.reason;  // empty, or why no check was made
    return;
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
}

}  // namespace

std::vector<RefinedMinimum> refineMinima(const ObservationSet& set, std::span<const MinimumToRefine> minima,
                                         std::int32_t order, double degreesOfFreedom, bool fineScan,
                                         std::int32_t workers) {
  const std::size_t count = minima.size();
  std::vector<RefinedMinimum> results(count);
  std::vector<double> vertices(count);
  std::vector<FineBottom> searches;
  searches.reserve(count);
  for (std::size_t m = 0; m < count; ++m) {
    const ScanBottom bottom = scanBottom(minima[m].scan, minima[m].lowest, degreesOfFreedom, results[m]);
    vertices[m] = bottom.vertex;
    const auto [low, high] = bracketAround(minima[m].scan, minima[m].lowest);
    searches.emplace_back(low, high, bottom.vertex);
    // Settled by the scan, or no fine scans asked for: nothing more to fit before the field's.
    if (!fineScan || bottom.resolved) searches.back() = FineBottom(0.0, 0.0, bottom.vertex);
  }
  // One zoom level of every minimum still zooming, in one scan.
  for (;;) {
    std::vector<double> periods;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> zooming;
    for (std::size_t m = 0; m < count; ++m) {
      if (!searches[m].more()) continue;
      const std::vector<double> own = searches[m].periods();
      zooming.push_back(m);
      starts.push_back(periods.size());
      periods.insert(periods.end(), own.begin(), own.end());
    }
    if (zooming.empty()) break;
    starts.push_back(periods.size());
    const std::vector<ScanPoint> fine = scanPeriods(set, periods, order, workers);
    for (std::size_t z = 0; z < zooming.size(); ++z) {
      const std::size_t m = zooming[z];
      searches[m].take(std::span(fine).subspan(starts[z], starts[z + 1] - starts[z]), degreesOfFreedom, results[m]);
    }
  }
  // The fits at the typeable periods and their checks, each on one thread, side by side.
  std::atomic<std::size_t> next{0};
  runInParts(std::min<std::size_t>(count, static_cast<std::size_t>(std::max(workers, 1))), [&](std::size_t) {
    for (std::size_t m = next.fetch_add(1); m < count; m = next.fetch_add(1))
      finishMinimum(set, minima[m].scan, minima[m].lowest, searches[m].vertex(), order, degreesOfFreedom, fineScan,
                    results[m]);
  });
  return results;
}

RefinedMinimum refineMinimum(const ObservationSet& set, std::span<const ScanPoint> scan, std::size_t lowest,
                             std::int32_t order, double degreesOfFreedom, bool fineScan, std::int32_t workers) {
  const MinimumToRefine minimum{scan, lowest};
  return refineMinima(set, std::span(&minimum, 1), order, degreesOfFreedom, fineScan, workers)[0];
}

}  // namespace lcfit::analysis
