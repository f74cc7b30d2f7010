#pragma once
// How many observations 32-bit sums can fit for the data. The fit solves for the weighted
// magnitudes b = magnitude / uncertainty, of order 10^3, and what it measures is the residual,
// of order 1 per observation: every rounding of b's running sums is a rounding of ||b|| that
// lands in the residual. For a well-conditioned fit whose DSP is 1, the DSP's relative rounding
// is u sqrt(M) (1 + kappa) ||b|| / ||r|| (analysis/double_check.h) with kappa = 1 and
// ||r|| = sqrt(M): 2 u ||b||, u = 2^-24. A file is more than its arithmetic supports when that
// exceeds kDspRoundingLimit, 1% of the DSP: ||b|| above 83,886, e.g. 10^5 observations of
// magnitude 14.5 with uncertainties of 0.02 (measured: 32-bit DSP 1.34 where double gives
// 0.999), while 10^4 of them (0.87%) still fit to 10^-4.

#include "input/observation_set.h"

namespace lcfit {

inline constexpr double kDspRoundingLimit = 0.01;

// 2 u ||b||, in double from the stored weighted magnitudes.
double dspRoundingAtUnitScatter(const ObservationSet& set);

}  // namespace lcfit
