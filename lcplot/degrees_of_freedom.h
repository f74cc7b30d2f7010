#pragma once
// Counts from the observation file, read as lcfit reads it, for the degrees of freedom of a fit.

#include <optional>
#include <string>

namespace lcfit::lcplot {

struct ObservationCounts {
  int observations = 0;
  int lightCurves = 0;
};

// Nothing when the file is not there; InputError when it is there but cannot be read.
std::optional<ObservationCounts> countObservations(const std::string& name);

// observations - light curves - 2 x order.
inline int degreesOfFreedom(const ObservationCounts& counts, int order) {
  return counts.observations - counts.lightCurves - 2 * order;
}

}  // namespace lcfit::lcplot
