/*
 * Copies the fitted coefficients into a record's value list, padding with zeros up to the
 * solution's parameter count.
 */
#include "output/coefficient_list.h"

#include <cstddef>

namespace lcfit {

void appendCoefficients(Values& values, const FitSolution& solution) {
  for (std::int32_t i = 0; i < solution.parameterCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    values.emplace_back(index < solution.coefficients.size() ? solution.coefficients[index] : 0.0f);
  }
}

}  // namespace lcfit
