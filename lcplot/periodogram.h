#pragma once
// The scan file cut into what was scanned: runs whose period moves one way (drawn as lines) and
// fits repeated at one period with rising orders (drawn as points); and the deepest minima.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lcplot/scan_file.h"

namespace lcfit::lcplot {

struct Periodogram {
  std::vector<std::vector<ScanRecord>> runs;  // each at least two records, period monotonic
  std::vector<ScanRecord> points;             // order stepping and lone fits
};

// A run ends where the period turns back, where it repeats (order stepping follows), or where
// the step changes by more than a factor of four (a new scan with another increment; a ratio
// scan grows its step far more slowly).
Periodogram splitRuns(std::span<const ScanRecord> records);

// The smallest and largest value of one quantity; empty until a value is added.
struct ValueRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
};

// The periods and DSPs of every record of the runs and points, which every drawing spans.
struct PeriodogramExtent {
  ValueRange periods;
  ValueRange dsps;
};
PeriodogramExtent extentOf(const Periodogram& periodogram);

struct Minimum {
  ScanRecord lowest;       // the record with the lowest DSP of the dip
  double step = 0.0;       // half the period span of the three records, hours
  double period = 0.0;     // vertex of the parabola through the lowest record and its neighbours
  double dsp = 0.0;        // the parabola's value there
  double curvature = 0.0;  // b in DSP = dsp + b (P - period)^2, per hour squared; > 0
};

// The deepest local minima inside the runs (never at a run's end), best first, at most
// `maxCount`, each more than one step away from every deeper one.
std::vector<Minimum> deepestMinima(const Periodogram& periodogram, std::size_t maxCount = 5);

// The 1-sigma period uncertainty from the curvature, with the uncertainties scaled so that the
// fit at the minimum has DSP 1: DSP^2 rises by the factor 1 + 1/nu (nu degrees of freedom).
// Nothing for nu <= 0.
std::optional<double> periodSigma(const Minimum& minimum, int degreesOfFreedom);

// The settings line that makes exactly one fit of the given order at the minimum's period,
// e.g. "4,5.25800,0.00100,1": a positive increment keeps it a linear scan of length one.
std::string settingsLine(const Minimum& minimum, int order);

}  // namespace lcfit::lcplot
