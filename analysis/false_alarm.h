#pragma once
// How likely noise alone makes a minimum as deep as the best one somewhere on the grid, without a
// bootstrap: the extreme-value approximation for multi-harmonic periodograms with fitted zero
// points and an unknown noise level (Baluev 2008, MNRAS 385, 1279, and 2009, MNRAS 395, 1541):
// the probability at one frequency from the Beta distribution of the relative chi-square drop,
// and the expected number of upcrossings of that level over the band (the Rice formula).

#include <cstdint>
#include <optional>

#include "input/observation_set.h"

namespace lcfit::analysis {

struct AnalyticFalseAlarm {
  double probability = 0.0;  // of a minimum as deep anywhere in the band
  double single = 0.0;       // at one given frequency
  double upcrossings = 0.0;  // tau: the expected number of upcrossings of the level in the band
  double power = 0.0;        // z = 1 - chi^2(K harmonics) / chi^2(zero points only)
};

// The chi-square of the zero points alone (weighted, one per light curve of `set`).
double zeroPointChiSquare(const ObservationSet& set);

// The best minimum's DSP at `order` over frequencies from `lowest` to `highest` (per day);
// nothing where the degrees of freedom or the chi-squares leave no probability to give.
std::optional<AnalyticFalseAlarm> analyticFalseAlarm(const ObservationSet& set, std::int32_t order, double dsp,
                                                     double lowest, double highest);

}  // namespace lcfit::analysis
