#pragma once
// The phased light curve straight from the observations: one fit at the period and order, by
// the engine of lcfit's dialogue, and the result and summary records the dialogue would write
// after it, read back as lcplot reads those files.

#include <cstdint>
#include <string>
#include <vector>

#include "input/observation_set.h"
#include "lcplot/result_file.h"

namespace lcfit::lcplot {

struct Fold {
  ResultFile result;
  std::vector<CurveSummary> summaries;
};

// Throws InputError naming `name` when the observations are too few for the order or the fit
// cannot be made.
Fold foldObservations(const std::string& name, const ObservationSet& set, double periodHours, std::int32_t order);

}  // namespace lcfit::lcplot
