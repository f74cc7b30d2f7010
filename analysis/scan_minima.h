#pragma once
// The minima of scans already made: one curve or several (a scan read back from its table or
// from lcfit's scan records, cut into runs), of the same observations at one order. Each dip is
// counted once however many curves cross it; with the observations at hand every minimum is
// refined and fitted as a search does it, without them it comes from the scan's own points.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/period_scan.h"
#include "analysis/search.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct MinimaRequest {
  std::int32_t order = 4;
  double degreesOfFreedom = 0.0;  // 0 or less: not known (no uncertainty then)
  double baselineDays = 0.0;      // 0: not known (no alias relations then)
  std::size_t count = 10;
  // The observations the scans fitted, grouped as they were: each minimum refined by fits
  // (fine scans when `fineScan`) and fitted at its typeable period. Nothing: the scan's points.
  const ObservationSet* set = nullptr;
  bool fineScan = true;
  std::int32_t workers = 1;
};

// The deepest minima, best first, ranked, with their relation to the best ("best" for the
// first) and settings line. Each curve is ordered by period (either way). A dip that two curves
// cross counts once, in the curve that steps most finely there. `fits` (when given) receives the
// number of fits made.
std::vector<FoundMinimum> minimaOfScans(std::span<const std::span<const ScanPoint>> curves,
                                        const MinimaRequest& request, std::size_t* fits = nullptr);

}  // namespace lcfit::analysis
