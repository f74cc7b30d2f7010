#pragma once
// A scan cut into what was scanned: runs whose period moves one way (drawn as lines) and fits
// repeated at one period with rising orders (drawn as points).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "lcplot/scan_file.h"

namespace lcfit::lcplot {

struct Run {
  std::vector<ScanRecord> records;  // at least two, period monotonic (repeated by rounding)
  std::int32_t order = 0;           // 0: not known (scan records)
};

struct Periodogram {
  std::vector<Run> runs;
  std::vector<ScanRecord> points;  // order stepping and lone fits
};

// A run ends where the period turns back, where it repeats (order stepping follows), or where
// the step changes by more than a factor of four (a new scan with another increment; a ratio
// scan grows its step far more slowly). Periods rounded to `resolution` repeat where the scan
// stepped more finely: a group of equal periods one unit of the resolution from the periods
// around it belongs to its run. A resolution of 0 takes the periods as exact.
Periodogram splitRuns(std::span<const ScanRecord> records, double resolution = kScanRecordResolution);

// Each scan of a table its own run or runs (its trials without a fit left out).
Periodogram fromTable(std::span<const TableScan> scans);

// The smallest and largest value of one quantity; empty until a value is added.
struct ValueRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  bool empty() const { return !(high >= low); }
};

// The periods and DSPs of every record of the runs and points, which every drawing spans.
struct PeriodogramExtent {
  ValueRange periods;
  ValueRange dsps;
};
PeriodogramExtent extentOf(const Periodogram& periodogram);

// Only the records with periods from `low` to `high` hours.
Periodogram within(const Periodogram& periodogram, double low, double high);

}  // namespace lcfit::lcplot
