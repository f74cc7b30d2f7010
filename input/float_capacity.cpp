/*
 * Scales the root of the summed squared weighted magnitudes by 2^-23 as a rounding estimate; an
 * empty set gives 0.
 */
#include "input/float_capacity.h"

#include <cmath>

namespace lcfit {

double dspRoundingAtUnitScatter(const ObservationSet& set) {
  double squares = 0.0;
  for (const Observation& obs : set.observations) {
    const auto b = static_cast<double>(obs.weightedMagnitude);
    squares += b * b;
  }
  return 2.0 * 0x1p-24 * std::sqrt(squares);
}

}  // namespace lcfit
