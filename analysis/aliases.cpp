/*
 * Sorts out how one period relates to another by comparing frequencies in cycles per day, where
 * daily and yearly aliases lie at even distances. One function names the relation of a given
 * period, testing double and half first, so these win over an alias that also fits; the other
 * lists where the first aliases fall.
 */
#include "analysis/aliases.h"

#include <algorithm>
#include <cmath>

namespace lcfit::analysis {

std::string aliasRelation(double bestPeriodHours, double periodHours, double baselineDays, int order) {
  if (!(bestPeriodHours > 0) || !(periodHours > 0) || !(baselineDays > 0)) return "";
  const double best = 24.0 / bestPeriodHours;
  const double f = 24.0 / periodHours;
  // Order 4 over 10 days gives 0.5 / 40 = 0.0125 cycles per day; order 0 counts as 1.
  const double tolerance = 0.5 / (std::max(order, 1) * baselineDays);
  if (std::abs(f - best / 2) <= tolerance) return "2P";
  if (std::abs(f - 2 * best) <= tolerance) return "P/2";
  for (int n = 1; n <= 3 && baselineDays >= 1.0; ++n) {
    for (const int sign : {+1, -1}) {
      for (const double day : {kSiderealDayCycles, 1.0}) {
        if (std::abs(f - (best + sign * n * day)) <= tolerance)
          return "1-day " + std::string(sign > 0 ? "+" : "-") + std::to_string(n);
      }
    }
  }
  // Yearly aliases lie 1/365.25 apart, so the tolerance must stay below a quarter of that: order 1
  // needs more than 730.5 days.
  if (baselineDays >= kYearDays && tolerance < 0.25 / kYearDays) {
    for (int n = 1; n <= 3; ++n) {
      for (const int sign : {+1, -1}) {
        if (std::abs(f - (best + sign * n / kYearDays)) <= tolerance)
          return "1-year " + std::string(sign > 0 ? "+" : "-") + std::to_string(n);
      }
    }
  }
  return "";
}

std::vector<AliasPosition> aliasPositions(double bestPeriodHours, double baselineDays) {
  std::vector<AliasPosition> positions;
  if (!(bestPeriodHours > 0) || !std::isfinite(bestPeriodHours)) return positions;
  positions.push_back({2 * bestPeriodHours, "2P"});
  positions.push_back({bestPeriodHours / 2, "P/2"});
  const double best = 24.0 / bestPeriodHours;
  auto add = [&](double cyclesPerDay, const char* relation) {
    // A best period of 24 hours has frequency 1, so its "1-day -1" would be at 0 and is dropped.
    if (cyclesPerDay > 0) positions.push_back({24.0 / cyclesPerDay, relation});
  };
  if (baselineDays >= 1.0) {
    add(best + 1.0, "1-day +1");
    add(best - 1.0, "1-day -1");
  }
  if (baselineDays >= kYearDays) {
    add(best + 1.0 / kYearDays, "1-year +1");
    add(best - 1.0 / kYearDays, "1-year -1");
  }
  return positions;
}

}  // namespace lcfit::analysis
