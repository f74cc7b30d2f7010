#pragma once
// The trial periods of a search: even in frequency by default, with the highest harmonic drifting
// at most 1/oversample cycle across the baseline from one trial to the next, or even in period.

#include <cstdint>
#include <optional>
#include <vector>

#include "input/observation_set.h"

namespace lcfit::analysis {

struct GridRequest {
  double shortestPeriod = 0.0;  // hours
  double longestPeriod = 0.0;   // hours
  std::int32_t order = 4;       // the highest harmonic of the fits
  double oversample = 10.0;
  std::optional<double> periodStep;  // hours: an even period grid instead
};

struct GridShape {
  bool evenInFrequency = true;
  double frequencyStep = 0.0;  // cycles per day (even in frequency)
  double periodStep = 0.0;     // hours (even in period)
  std::int64_t trials = 0;
};

// Days from the first observation to the last.
double baselineDays(const ObservationSet& set);

// The spacing and the number of trials, without making the grid. The request must be checked
// (checkGrid) first.
GridShape gridShape(const GridRequest& request, double baselineDays);

// Nothing when the request can make a grid, else the reason (for the command line).
std::optional<std::string> checkGrid(const GridRequest& request, double baselineDays);

// The periods in hours, shortest first, gridShape's count of them. Even in frequency: trial i is
// 24 / (fmax - i df), so the first is the shortest period exactly and none lies beyond the
// longest. Even in period: each trial is the one before plus the step, added as the dialogue's
// plain scan adds its increment (whose roundings may take the last past the longest period by
// some 10^-10 h over 10^5 steps).
std::vector<double> makeGrid(const GridRequest& request, double baselineDays);

}  // namespace lcfit::analysis
