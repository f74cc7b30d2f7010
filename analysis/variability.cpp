/*
 * Tests whether each light curve scatters about its own weighted mean by more than its
 * uncertainties explain, and words the outcome when it does not. The sums run over consecutive
 * blocks of observations, so these must be stored light curve by light curve in the order of the
 * curves.
 */
#include "analysis/variability.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <cstdio>

namespace lcfit::analysis {

Variability variabilityOf(const ObservationSet& set) {
  Variability out;
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    const auto count = static_cast<std::size_t>(curve.count);
    // About the curve's first magnitude, so that equal magnitudes give exactly 0.
    const double origin = static_cast<double>(set.observations[first].magnitude);
    double weights = 0.0, weighted = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
      const double w = 1.0 / (static_cast<double>(set.observations[i].uncertainty) *
                              static_cast<double>(set.observations[i].uncertainty));
      weights += w;
      weighted += w * (static_cast<double>(set.observations[i].magnitude) - origin);
    }
    const double mean = weighted / weights;
    for (std::size_t i = first; i < first + count; ++i) {
      // Magnitudes 10.0 and 10.2 with uncertainties of 0.1 have mean 10.1 and give z = -1 and 1:
      // chi-square 2 for 1 degree of freedom, P about 0.16, so not varying.
      const double z = (static_cast<double>(set.observations[i].magnitude) - origin - mean) /
                       static_cast<double>(set.observations[i].uncertainty);
      out.chiSquare += z * z;
    }
    first += count;
  }
  out.degreesOfFreedom = std::int64_t{set.NTOT()} - set.NLC();
  if (out.degreesOfFreedom <= 0) return out;
  const boost::math::chi_squared distribution(static_cast<double>(out.degreesOfFreedom));
  // The complement gives the upper tail directly; 1 minus the cdf would lose a tiny probability to
  // rounding.
  out.probability = boost::math::cdf(boost::math::complement(distribution, out.chiSquare));
  out.varies = out.probability < kConstantProbability;
  return out;
}

std::string constantReason(const Variability& variability) {
  char text[200];
  std::snprintf(text, sizeof text,
                "the magnitudes do not vary beyond their uncertainties (chi^2 = %.6g for %lld degrees of freedom "
                "about the zero points, P = %.3g, at or above %g)",
                variability.chiSquare, static_cast<long long>(variability.degreesOfFreedom), variability.probability,
                kConstantProbability);
  return text;
}

}  // namespace lcfit::analysis
