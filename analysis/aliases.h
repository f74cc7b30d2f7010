#pragma once
// What a period is to the best one: twice or half of it, or an alias that the daily or yearly
// rhythm of the observations makes (1/P differing by whole cycles per day or per year).

#include <string>
#include <vector>

namespace lcfit::analysis {

inline constexpr double kSiderealDayCycles = 1.00273791;  // cycles per solar day
inline constexpr double kYearDays = 365.25;

// "2P", "P/2", "1-day +1" (1/P larger by one cycle per sidereal or solar day), "1-day -2",
// "1-year +1", or "" for none. Frequencies match within half a cycle of the highest harmonic
// over the baseline (0.5 / (order x baselineDays) per day), about half a dip's width; daily
// aliases only where the observations span a day, yearly ones only where they span a year.
std::string aliasRelation(double bestPeriodHours, double periodHours, double baselineDays, int order);

// Where the first aliases of a best period lie, named as aliasRelation names them: 2P and P/2
// always, "1-day +1" and "1-day -1" (one cycle per solar day more or less) where the
// observations span a day, "1-year +1" and "1-year -1" where they span a year. Periods in hours;
// an alias at or beyond infinite period is left out.
struct AliasPosition {
  double periodHours = 0.0;
  std::string relation;
};
std::vector<AliasPosition> aliasPositions(double bestPeriodHours, double baselineDays);

}  // namespace lcfit::analysis
