#pragma once
// A minimum made precise: fine scans around the dip's lowest point, a parabola through the
// points near the bottom, and the fit at the nearest period the dialogue's field can hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/period_scan.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct RefinedMinimum {
  double scanPeriod = 0.0;  // the dip's lowest point in the scan
  float scanDsp = 0.0f;
  double period = 0.0;  // hours: the fitted period, exactly what periodText reads as
  std::string periodText;
  float dsp = 0.0f;  // the fit at `period`
  float pe = 0.0f;
  bool fitted = false;
  FitStatus status = FitStatus::noFit;  // of the fit at `period`
  // The 32-bit fit disagreed with its double-precision evaluation beyond rounding
  // (analysis/double_check.h): period, sigma, DSP and PE come from double-precision fits, and
  // `precisionReason` says why. Without doublePrecision, a precisionReason says why the fit was
  // not checked.
  bool doublePrecision = false;
  std::string precisionReason;
  std::optional<double> sigma;  // hours
  std::size_t fits = 0;         // fits made to refine it
};

// The periods of the nearest fitted points on both sides of `index`, or the point's own period
// where there is none.
std::pair<double, double> bracketAround(std::span<const ScanPoint> scan, std::size_t index);

// `lowest` indexes a dip's lowest point in `scan` (ordered by period). Without `fineScan`, only
// the scan's own points near the bottom are used.
RefinedMinimum refineMinimum(const ObservationSet& set, std::span<const ScanPoint> scan, std::size_t lowest,
                             std::int32_t order, double degreesOfFreedom, bool fineScan, std::int32_t workers);

// Several minima, each refined exactly as refineMinimum refines it, together: the fine scans of
// one zoom level of every minimum in one scan on the workers, the fits at the typeable periods
// side by side. The answers do not depend on the workers (each fit is the same whatever runs
// beside it).
struct MinimumToRefine {
  std::span<const ScanPoint> scan;
  std::size_t lowest = 0;
};
std::vector<RefinedMinimum> refineMinima(const ObservationSet& set, std::span<const MinimumToRefine> minima,
                                         std::int32_t order, double degreesOfFreedom, bool fineScan,
                                         std::int32_t workers);

}  // namespace lcfit::analysis
