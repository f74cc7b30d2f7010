/*
 * Cuts a sequence of scan records into runs of steadily stepping period and loose points, and
 * works on the result. splitRuns does the cutting in two passes: it groups neighbours of equal
 * period, then feeds the groups to one open run, which it closes at each break. fromTable applies
 * this to one scan at a time, while extentOf and within measure a finished Periodogram or cut a
 * period range out of it.
 */
#include "lcplot/periodogram.h"

#include <algorithm>
#include <cmath>

namespace lcfit::lcplot {

namespace {

// Allowed ratio between neighbouring steps, either way: after a step of 0.001 one of 0.003 goes on
// with the run, one of 0.005 ends it.
constexpr double kStepChangeLimit = 4.0;

// Compares sizes only; the direction is tested by the caller. With a resolution of 0 the first
// test holds just for equal sizes, so the ratio decides.
bool sameStep(double previous, double next, double resolution) {
  const double a = std::abs(previous);
  const double b = std::abs(next);
  // Steps that differ by a unit of the last decimal are the same step.
  if (std::abs(a - b) <= 2 * resolution) return true;
  return b <= a * kStepChangeLimit && a <= b * kStepChangeLimit;
}

}  // namespace

Periodogram splitRuns(std::span<const ScanRecord> records, double resolution) {
  Periodogram result;
  // Groups of consecutive records at one period.
  struct Group {
    std::size_t first, count;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!groups.empty() && records[i].period == records[groups.back().first].period)
      ++groups.back().count;
    else
      groups.push_back({i, 1});
  }
  auto periodOf = [&](std::size_t g) { return records[groups[g].first].period; };
  // A repeat by rounding: the periods before and after lie one unit away, on either side.
  auto roundingRepeat = [&](std::size_t g) {
    // With exact periods no repeat can come from rounding, so a group of two or more is order
    // stepping.
    if (resolution <= 0) return false;
    // The half unit absorbs binary rounding: at a resolution of 0.001 a neighbour 0.001 away
    // passes and one 0.002 away does not.
    const double limit = 1.5 * resolution;
    const bool before = g > 0 && std::abs(periodOf(g) - periodOf(g - 1)) <= limit;
    const bool after = g + 1 < groups.size() && std::abs(periodOf(g + 1) - periodOf(g)) <= limit;
    // Both steps must go the same way: 5.000, 5.001, 5.001, 5.002 is one fine scan, but 5.000,
    // 5.001, 5.001, 5.000 turns back.
    if (before && after) return (periodOf(g) - periodOf(g - 1) > 0) == (periodOf(g + 1) - periodOf(g) > 0);
    return before || after;
  };

  Run run;
  double lastPeriod = 0.0;  // of the run's last distinct period
  double lastStep = 0.0;    // between its last two distinct periods; 0 with one
  std::size_t distinct = 0;
  auto closeRun = [&] {
    // Repeats alone do not make a run, hence the test on distinct periods as well. An empty run
    // adds nothing to the points, so closing one is harmless.
    if (run.records.size() >= 2 && distinct >= 2)
      result.runs.push_back(std::move(run));
    else
      result.points.insert(result.points.end(), run.records.begin(), run.records.end());
    run = Run{};
    distinct = 0;
    lastStep = 0.0;
  };
  auto addDistinct = [&](const ScanRecord& record) {
    if (distinct >= 1) {
      const double step = record.period - lastPeriod;
      // The first step of a run is taken whatever its size or direction. The record that breaks
      // the pattern opens the next run: 1, 2, 3, 10 gives the run 1 to 3, and 10 starts afresh.
      if (distinct >= 2 && ((step > 0) != (lastStep > 0) || !sameStep(lastStep, step, resolution))) {
        closeRun();
      } else {
        lastStep = step;
      }
    }
    run.records.push_back(record);
    lastPeriod = record.period;
    ++distinct;
  };
  bool steppingOpen = false;  // order stepping at the period of the points' last record
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    const std::span<const ScanRecord> members = records.subspan(group.first, group.count);
    if (steppingOpen && periodOf(g) == result.points.back().period) {
      result.points.insert(result.points.end(), members.begin(), members.end());
      continue;
    }
    steppingOpen = false;
    if (group.count > 1 && roundingRepeat(g)) {
      addDistinct(members[0]);
      // The repeats bypass addDistinct, where their step of zero would end the run.
      run.records.insert(run.records.end(), members.begin() + 1, members.end());
      continue;
    }
    addDistinct(members[0]);
    if (group.count > 1) {
      // Order stepping: the first fit belongs to the run it ends (or stands alone), the
      // repeated fits are points.
      closeRun();
      // A first fit that stood alone is already in the points by now, so it stays ahead of its
      // repeats.
      result.points.insert(result.points.end(), members.begin() + 1, members.end());
      steppingOpen = true;
    }
  }
  closeRun();
  return result;
}

Periodogram fromTable(std::span<const TableScan> scans) {
  Periodogram result;
  for (const TableScan& scan : scans) {
    std::vector<ScanRecord> fitted;
    fitted.reserve(scan.records.size());
    // Dropping trials without a DSP widens the step around them: in an even scan two missing in a
    // row make it three times as long and the run goes on, but four make it five times as long and
    // cut it.
    for (const ScanRecord& record : scan.records)
      if (!std::isnan(record.dsp)) fitted.push_back(record);
    Periodogram part = splitRuns(fitted, 0.0);
    for (Run& run : part.runs) {
      run.order = scan.order;
      result.runs.push_back(std::move(run));
    }
    result.points.insert(result.points.end(), part.points.begin(), part.points.end());
  }
  return result;
}

PeriodogramExtent extentOf(const Periodogram& periodogram) {
  PeriodogramExtent extent;
  // A NaN leaves the limits alone, because std::min and std::max return their first argument when
  // the comparison fails.
  const auto add = [&extent](const ScanRecord& record) {
    extent.periods.add(record.period);
    extent.dsps.add(record.dsp);
  };
  for (const Run& run : periodogram.runs)
    for (const ScanRecord& record : run.records) add(record);
  for (const ScanRecord& record : periodogram.points) add(record);
  return extent;
}

// Both limits are inclusive. A run's period moves one way, so what remains of it is one unbroken
// stretch; a single remaining record becomes a point.
Periodogram within(const Periodogram& periodogram, double low, double high) {
  Periodogram result;
  auto inside = [&](const ScanRecord& record) { return record.period >= low && record.period <= high; };
  for (const Run& run : periodogram.runs) {
    Run part;
    part.order = run.order;
    for (const ScanRecord& record : run.records)
      if (inside(record)) part.records.push_back(record);
    if (part.records.size() >= 2)
      result.runs.push_back(std::move(part));
    else
      result.points.insert(result.points.end(), part.records.begin(), part.records.end());
  }
  for (const ScanRecord& record : periodogram.points)
    if (inside(record)) result.points.push_back(record);
  return result;
}

}  // namespace lcfit::lcplot
