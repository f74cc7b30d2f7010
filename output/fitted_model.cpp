/*
 * Views a solution's coefficients as zero points followed by sine and cosine pairs, and sums those
 * pairs at a phase angle.
 */
#include "output/fitted_model.h"

#include <algorithm>
#include <cstddef>

#include "fit/harmonic.h"
#include "records/rounding.h"

namespace lcfit {

FittedModel makeFittedModel(const FitSolution& solution, std::int32_t lightCurveCount,
                            ReportedFit fit) {
  FittedModel model;
  model.coefficients = solution.coefficients;
  model.zeroPointCount = lightCurveCount;
  model.harmonics = fit.fitOrder;
  model.periodHours = static_cast<float>(fit.period);
  // Divided from the reported period itself, not from the 32-bit periodHours, so that rounding
  // does not enter the phases.
  model.periodDays = rounded::quotient<double>(fit.period, 24.0L);
  return model;
}

float coefficientAt(const FittedModel& model, std::int32_t index) {
  if (index < 1 || static_cast<std::size_t>(index) > model.coefficients.size()) return 0.0f;
  return model.coefficients[static_cast<std::size_t>(index) - 1];
}

float fourierSum(const FittedModel& model, float phaseAngle) {
  // Harmonics beyond the coefficient table would only add zero terms.
  const long long available =
      (static_cast<long long>(model.coefficients.size()) - model.zeroPointCount) / 2;
  // With 2 zero points and 6 coefficients, available is 2, so an order of 4 still sums two
  // harmonics.
  const long long harmonics = std::min<long long>(model.harmonics, available);

  float sum = 0.0f;
  for (long long k = 1; k <= harmonics; ++k) {
    const SineCosine harmonic = harmonicSineCosine(k, phaseAngle);
    // With 2 zero points, k = 1 reads c(3) and c(4), k = 2 reads c(5) and c(6).
    const auto sineIndex = static_cast<std::int32_t>(model.zeroPointCount + 2 * k - 1);
    sum = rounded::plusTwoProducts(sum, coefficientAt(model, sineIndex), harmonic.sine,
                                   coefficientAt(model, sineIndex + 1), harmonic.cosine);
  }
  return sum;
}

}  // namespace lcfit
