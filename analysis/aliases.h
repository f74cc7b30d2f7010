#pragma once
// What a period is to the best one: twice or half of it, or an alias that the daily or yearly
// rhythm of the observations makes (1/P differing by whole cycles per day or per year).

#include <string>

namespace lcfit::analysis {

inline constexpr double kSiderealDayCycles = 1.00273791;  // cycles per solar day
inline constexpr double kYearDays = 365.25;

// "2P", "P/2", "1-day +1" (1/P larger by one cycle per sidereal or solar day), "1-day -2",
// "1-year +1", or "" for none. Frequencies match within half a cycle of the highest harmonic
// over the baseline (0.5 / (order x baselineDays) per day), about half a dip's width; daily
// aliases only where the observations span a day, yearly ones only where they span a year.
std::string aliasRelation(double bestPeriodHours, double periodHours, double baselineDays, int order);

}  // namespace lcfit::analysis
