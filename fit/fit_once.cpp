#include "fit/fit_once.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "fit/solver.h"

namespace lcfit {

namespace {
using Wide = long double;
constexpr double kTwoPi = 6.283185307;  // ten digits, as the phase has always been computed
}  // namespace

float phaseAngle(double centredTime, double periodDays) {
  const double x = static_cast<double>(static_cast<Wide>(centredTime) / static_cast<Wide>(periodDays));
  const double f = static_cast<double>(static_cast<Wide>(x) - static_cast<Wide>(std::trunc(x)));
  return static_cast<float>(static_cast<Wide>(f) * static_cast<Wide>(kTwoPi));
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
      const Wide sigma = obs.uncertainty;
      matrix[curve * rows + i] = static_cast<float>(1.0L / sigma);
      const float phi = phaseAngle(obs.centredTime, periodDays);
      for (std::int32_t k = 1; k <= order; ++k) {
        const float theta = static_cast<float>(static_cast<Wide>(k) * static_cast<Wide>(phi));
        const float sine = static_cast<float>(std::sin(static_cast<Wide>(theta)));
        const float cosine = static_cast<float>(std::cos(static_cast<Wide>(theta)));
        const std::size_t sineColumn = curves + 2 * static_cast<std::size_t>(k) - 2;
        matrix[sineColumn * rows + i] = static_cast<float>(static_cast<Wide>(sine) / sigma);
        matrix[(sineColumn + 1) * rows + i] = static_cast<float>(static_cast<Wide>(cosine) / sigma);
      }
    }
  }
}

void fitTrial(const ObservationSet& set, const Trial& trial, FitTables& tables, TrialFit& fit) {
  const std::int32_t rows = set.NTOT();
  const std::int32_t curves = set.NLC();
  const double periodDays = static_cast<double>(static_cast<Wide>(trial.period) / 24.0L);
  const std::int64_t columns = std::int64_t{curves} + 2 * std::int64_t{trial.fitOrder};
  fit.parameterCount = static_cast<std::int32_t>(columns);
  fit.degreesOfFreedom = static_cast<float>(std::int64_t{rows} - columns);
  fit.reachedSolver = false;
  const float peFactor = static_cast<float>(0.5L / static_cast<Wide>(fit.degreesOfFreedom) + 1.0L);

  if (columns > rows) {
    // The solver refuses this before touching anything, so the matrix need not be built.
    fit.status = -2;
    return;
  }
  const std::int64_t storedColumns = std::max<std::int64_t>(columns, curves);
  if (!reserveFitTables(tables, rows, storedColumns)) {
    fit.status = kFitTooLarge;
    return;
  }
  if (static_cast<std::int64_t>(fit.coefficients.size()) < columns) {
    fit.coefficients.resize(static_cast<std::size_t>(columns), 0.0f);
  }
  fit.reachedSolver = true;

  buildDesignMatrix(set, trial.fitOrder, periodDays, tables);
  std::int32_t status = 0;
  solveLeastSquares(tables.designMatrix, tables.rightHandSide, rows, fit.parameterCount, 1,
                    fit.coefficients, tables.pivots, trial.solverTolerance, status, tables.work);
  fit.status = status;
  if (status != 0) return;

  const Wide residualSumOfSquares = tables.work[0];
  fit.DSP = static_cast<float>(
      std::sqrt(residualSumOfSquares / static_cast<Wide>(fit.degreesOfFreedom)));
  fit.PE = static_cast<float>(static_cast<Wide>(fit.DSP) * static_cast<Wide>(set.weightedMeanError));
  fit.scaledPE = static_cast<float>(static_cast<Wide>(fit.PE) * static_cast<Wide>(peFactor));
}

void keepFit(const TrialFit& fit, FitSolution& solution) {
  solution.parameterCount = fit.parameterCount;
  solution.degreesOfFreedom = fit.degreesOfFreedom;
  solution.status = fit.status;
  solution.valid = false;
  // The coefficient table only grows: parameters beyond this fit keep their older values.
  const auto columns = static_cast<std::size_t>(std::max(fit.parameterCount, 0));
  if (fit.reachedSolver && solution.coefficients.size() < columns) {
    solution.coefficients.resize(columns, 0.0f);
  }
  if (fit.status != 0) return;
  std::copy_n(fit.coefficients.begin(), columns, solution.coefficients.begin());
  solution.DSP = fit.DSP;
  solution.PE = fit.PE;
  solution.valid = true;
}

FitResult fitOnce(const ObservationSet& set, const FitSettings& settings, FitTables& tables,
                  FitSolution& solution) {
  const Trial trial{.step = 1,
                    .fitOrder = settings.fitOrder,
                    .period = settings.period,
                    .solverTolerance = settings.solverTolerance};
  TrialFit fit;
  fitTrial(set, trial, tables, fit);
  keepFit(fit, solution);
  return FitResult{.status = fit.status, .scaledPE = fit.scaledPE};
}

}  // namespace lcfit
