#include "analysis/bootstrap.h"

#include <cmath>
#include <random>

#include "analysis/false_alarm.h"

#include "analysis/period_scan.h"
#include "analysis/screened_scan.h"
#include "import/observation_input.h"

namespace lcfit::analysis {

ObservationSet resampledSet(const ObservationSet& set, std::uint64_t seed, std::int32_t draw) {
  // The generator depends on seed and draw alone, so a draw can be made again without running
  // those before it.
  std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(draw));
  import::ImportedSet imported;
  imported.title = set.title;
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    import::ImportedCurve piece;
    piece.label = curve.label;
    piece.phaseText = curve.phaseText;
    const auto count = static_cast<std::size_t>(curve.count);
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    for (std::size_t n = 0; n < count; ++n) {
      const Observation& at = set.observations[first + n];
      // Magnitude and uncertainty come from the same drawn observation and stay a pair; only the
      // time is kept from the original place.
      const Observation& drawn = set.observations[first + pick(random)];
      piece.observations.push_back({.time = at.time,
                                    .magnitude = drawn.magnitude,
                                    .uncertainty = drawn.uncertainty,
                                    .line = 0});
    }
    imported.curves.push_back(std::move(piece));
    first += count;
  }
  return import::observationSetFrom(imported);
}

BootstrapResult bootstrapFalseAlarm(const ObservationSet& set, std::span<const double> periods, std::int32_t order,
                                    float bestDsp, std::int32_t scans, std::uint64_t seed, std::int32_t workers,
                                    const KeepGoing& keepGoing, bool exactScans) {
  BootstrapResult result;
  result.requested = scans;
  // Drawn with replacement, each set's own scatter differs from the data's by some sqrt(2 / N):
  // as deep means as large a drop from its own zero points' chi-square as the best minimum's,
  // the DSP scaled by the square root of the ratio of those chi-squares.
  const double scatter = zeroPointChiSquare(set);
  for (std::int32_t draw = 0; draw < scans; ++draw) {
    const ObservationSet resampled = resampledSet(set, seed, draw);
    const double ratio = scatter > 0 ? zeroPointChiSquare(resampled) / scatter : 1.0;
    const float threshold = static_cast<float>(bestDsp * std::sqrt(ratio));
    if (!exactScans) {
      ScreenedScanRequest request;
      request.order = order;
      request.workers = workers;
      request.progress = [&](std::size_t) { return !keepGoing || keepGoing(); };
      bool stopped = false;
      if (const std::optional<bool> reached = screenedReaches(resampled, periods, request, threshold, stopped)) {
        result.scans += 1;
        result.asDeep += *reached ? 1 : 0;
        if (keepGoing && !keepGoing()) break;
        continue;
      }
      // A scan ended part-way is neither outcome.
      if (stopped) break;
    }
    bool asDeep = false;
    bool ended = false;
    std::size_t trials = 0;
    scanTrials(resampled, periods, order, workers, [&](const ScanPoint& point) {
      ++trials;
      if (point.fitted() && point.dsp <= threshold) asDeep = true;
      if (asDeep) return false;
      ended = keepGoing && !keepGoing();
      return !ended;
    });
    // A scan ended part-way without a minimum as deep is not counted: it is neither outcome.
    if (ended && trials < periods.size()) break;
    result.scans += 1;
    result.asDeep += asDeep ? 1 : 0;
    if (ended) break;
  }
  return result;
}

}  // namespace lcfit::analysis
