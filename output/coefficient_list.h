#pragma once
// The fitted coefficients as the reports list them.

#include "fit/fit_solution.h"
#include "records/value.h"

namespace lcfit {

// Appends c(1)..c(parameterCount) to `values`. Entries the coefficient table never received read
// as zero, as the fixed table of the fit holds zeros until a solve fills it.
void appendCoefficients(Values& values, const FitSolution& solution);

}  // namespace lcfit
