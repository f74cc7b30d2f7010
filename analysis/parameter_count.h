#pragma once
// The number of parameters of a fit and the one rule on the observations it needs, for every
// front end and every step of the analysis.

#include <cstdint>
#include <optional>
#include <string>

#include "input/observation_set.h"

namespace lcfit::analysis {

// The parameters of a fit of `order` harmonics to `lightCurves` light curves: a zero point per
// light curve, a sine and a cosine per harmonic.
std::int64_t parameterCount(std::int32_t lightCurves, std::int32_t order);

// The observations left over the parameters (negative for fewer observations than parameters).
std::int64_t degreesOfFreedom(const ObservationSet& set, std::int32_t order);

// The one rule on the number of observations, for every front end: a fit at `order` needs at
// least one degree of freedom. With none, any period fits the observations exactly: the DSP and
// the PE divide by zero, and no period can be told from another. The message when there are too
// few: "6 observations are too few for 1 zero points and order 3".
std::optional<std::string> tooFewObservations(const ObservationSet& set, std::int32_t order);
bool enoughObservations(const ObservationSet& set, std::int32_t order);

}  // namespace lcfit::analysis
