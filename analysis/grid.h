#pragma once
// The trial periods of a search: even in frequency by default, with the highest harmonic drifting
// at most 1/oversample cycle across the baseline from one trial to the next, or even in period.

#include <cstdint>
#include <optional>
#include <string>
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
  // The count as a double, which cannot overflow (a range of 300 decades gives 10^300, an
  // infinite one inf): the figure a refusal quotes. `trials` is the same count where it fits in
  // 64 bits, else the largest 64-bit number, so that every comparison with a limit refuses it.
  double count = 0.0;
  std::int64_t trials = 0;
};

// The count of trials as a message gives it: whole up to 10^15, else in powers of ten.
std::string trialCountText(const GridShape& shape);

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
