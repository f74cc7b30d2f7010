#include "fit/fit_once.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "fit/harmonic.h"
#include "fit/solver.h"
#include "records/rounding.h"

namespace lcfit {

float phaseAngle(double centredTime, double periodDays) {
  const double x = rounded::quotient<double>(centredTime, periodDays);
  const double f = rounded::difference<double>(x, std::trunc(x));
  return rounded::product(f, kTwoPi);
}

void buildDesignMatrix(const ObservationSet& set, std::int32_t order, double periodDays,
                       FitTables& tables) {
  const std::size_t rows = set.observations.size();
  const std::size_t curves = set.lightCurves.size();
  float* matrix = tables.designMatrix.data();
  // Only the zero-point block needs clearing: every harmonic entry is written below.
  std::fill(matrix, matrix + rows * curves, 0.0f);
  for (std::size_t i = 0; i < rows; ++i) tables.rightHandSide[i] = set.observations[i].weightedMagnitude;

  std::size_t i = 0;
  for (std::size_t curve = 0; curve < curves; ++curve) {
    for (std::int32_t n = 0; n < set.lightCurves[curve].count; ++n, ++i) {
      const Observation& obs = set.observations[i];
      const float sigma = obs.uncertainty;
      matrix[curve * rows + i] = rounded::reciprocal(sigma);
      const float phi = phaseAngle(obs.centredTime, periodDays);
      for (std::int32_t k = 1; k <= order; ++k) {
        const SineCosine harmonic = harmonicSineCosine(k, phi);
        const std::size_t sineColumn = curves + 2 * static_cast<std::size_t>(k) - 2;
        matrix[sineColumn * rows + i] = rounded::quotient(harmonic.sine, sigma);
        matrix[(sineColumn + 1) * rows + i] = rounded::quotient(harmonic.cosine, sigma);
      }
    }
  }
}

FitResult fitOnce(const ObservationSet& set, const FitSettings& settings, FitTables& tables,
                  FitSolution& solution) {
  const std::int32_t rows = set.NTOT();
  const std::int32_t curves = set.NLC();
  const double periodDays = rounded::quotient<double>(settings.period, 24.0L);
  const std::int64_t columns = std::int64_t{curves} + 2 * std::int64_t{settings.fitOrder};
  solution.parameterCount = static_cast<std::int32_t>(columns);
  solution.degreesOfFreedom = static_cast<float>(std::int64_t{rows} - columns);
  const float peFactor = rounded::plusQuotient(1.0L, 0.5L, solution.degreesOfFreedom);
  solution.valid = false;

  FitResult result;
  if (columns > rows) {
    // The solver refuses this before touching anything, so the matrix need not be built.
    result.status = solution.status = -2;
    return result;
  }
  const std::int64_t storedColumns = std::max<std::int64_t>(columns, curves);
  if (!reserveFitTables(tables, rows, storedColumns)) {
    result.tablesTooLarge = true;
    return result;
  }
  if (static_cast<std::int64_t>(solution.coefficients.size()) < columns) {
    solution.coefficients.resize(static_cast<std::size_t>(columns), 0.0f);
  }

  buildDesignMatrix(set, settings.fitOrder, periodDays, tables);
  std::int32_t status = 0;
  solveLeastSquares(tables.designMatrix, tables.rightHandSide, rows, solution.parameterCount, 1,
                    solution.coefficients, tables.pivots, settings.solverTolerance, status,
                    tables.work);
  result.status = solution.status = status;
  if (status != 0) return result;

  const float residualSumOfSquares = tables.work[0];
  solution.DSP = rounded::rootOfQuotient(residualSumOfSquares, solution.degreesOfFreedom);
  solution.PE = rounded::product(solution.DSP, set.weightedMeanError);
  solution.valid = true;
  result.scaledPE = rounded::product(solution.PE, peFactor);
  return result;
}

}  // namespace lcfit
