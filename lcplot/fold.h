#pragma once
// The phased light curve straight from the observations: one fit at the period and order, by
// the engine of lcfit's dialogue, and the result and summary records the dialogue would write
// after it, read back as lcplot reads those files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/observation_set.h"
#include "lcplot/result_file.h"

namespace lcfit::lcplot {

// The coefficients lcfit's dialogue holds for one fit (its result records have room for no
// more): zero points and two per harmonic. lcplot fits and draws any order the observations
// allow (the order's range is every command's), and says when the dialogue could not.
inline constexpr std::int64_t kDialogueCoefficients = 100;

struct Fold {
  ResultFile result;
  std::vector<CurveSummary> summaries;
  // One line for the console when the fit has more coefficients than the dialogue holds.
  std::optional<std::string> note;
};

// Throws InputError naming `name` when the observations are too few for the order or the fit
// cannot be made.
Fold foldObservations(const std::string& name, const ObservationSet& set, double periodHours, std::int32_t order);

}  // namespace lcfit::lcplot
