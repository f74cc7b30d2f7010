#pragma once
// Whether the magnitudes vary beyond their uncertainties at all: without that, the deepest dip of
// a scan is the shape of the rounding noise, and no period is reported.
//
// The test: the chi-square of the constant model (one zero point per light curve, each its
// light curve's weighted mean) against the chi-square distribution of NTOT - NLC degrees of
// freedom. The data vary when constant magnitudes with the quoted uncertainties would scatter as
// much with a probability below kConstantProbability (0.001). It is evaluated in double precision
// from the stored values, so that it does not share the 32-bit sums' rounding.

#include <cstdint>
#include <string>

#include "input/observation_set.h"

namespace lcfit::analysis {

inline constexpr double kConstantProbability = 0.001;

struct Variability {
  double chiSquare = 0.0;  // about the light curves' weighted means
  std::int64_t degreesOfFreedom = 0;
  // P(chi-square >= chiSquare) for constant magnitudes; 1 without degrees of freedom.
  double probability = 1.0;
  // False only when the test can be made and the data pass as constant.
  bool varies = true;
};

Variability variabilityOf(const ObservationSet& set);

// "the magnitudes do not vary beyond their uncertainties (chi^2 = ... for ... degrees of freedom
// about the zero points, P = ... at or above 0.001)".
std::string constantReason(const Variability& variability);

}  // namespace lcfit::analysis
