/*
 * Fits one trial by weighted least squares and carries the outcome over to the lasting solution as
 * a separate step. The path runs from the period and order through the design matrix and the
 * solver to the scatter figures, with the tables as scratch space overwritten by each fit. Fitting
 * leaves the solution untouched, so keepFit alone decides how much of a failed fit shows there;
 * fitOnce does the two in turn.
 */
#include "fit/fit_once.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "fit/harmonic.h"
#include "fit/solver.h"
#include "fit/solver_kernels.h"
#include "records/rounding.h"

namespace lcfit {

// Truncation goes toward zero, so the fraction keeps the sign of the time: -7.5 days at a period
// of 5 gives x = -1.5, f = -0.5 and an angle near -3.14159.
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
  // Copied as stored, whereas the matrix entries are divided by the uncertainty here.
  for (std::size_t i = 0; i < rows; ++i) tables.rightHandSide[i] = set.observations[i].weightedMagnitude;

  // The row index runs on across the curves and is never reset, so the observations must lie
  // grouped in light curve order and the counts must add up to the number of rows.
  std::size_t i = 0;
  for (std::size_t curve = 0; curve < curves; ++curve) {
    for (std::int32_t n = 0; n < set.lightCurves[curve].count; ++n, ++i) {
      const Observation& obs = set.observations[i];
      matrix[curve * rows + i] = rounded::reciprocal(obs.uncertainty);
      tables.phaseAngles[i] = phaseAngle(obs.centredTime, periodDays);
      tables.uncertainties[i] = obs.uncertainty;
    }
  }

  // Column by column, so that the sines and cosines of a harmonic are evaluated in one batch.
  const std::span<const float> phases(tables.phaseAngles.data(), rows);
  const std::span<float> angles(tables.harmonicAngles.data(), rows);
  const std::span<const float> uncertainties(tables.uncertainties.data(), rows);
  for (std::int32_t k = 1; k <= order; ++k) {
    harmonicAngles(k, phases, angles);
    // Sine and cosine columns alternate after the zero points: with 2 curves, harmonic 1 takes
    // columns 2 and 3, harmonic 3 takes 6 and 7.
    const std::size_t sineColumn = curves + 2 * static_cast<std::size_t>(k) - 2;
    const std::span<float> sines(matrix + sineColumn * rows, rows);
    const std::span<float> cosines(matrix + (sineColumn + 1) * rows, rows);
    storedSineCosines(angles, sines, cosines);
    // Divides in place by row, giving the harmonics the same weight as the reciprocal in the
    // zero-point columns.
    solver_kernels::quotients(sines, uncertainties);
    solver_kernels::quotients(cosines, uncertainties);
  }
}

void fitTrial(const ObservationSet& set, const Trial& trial, FitTables& tables, TrialFit& fit) {
  const std::int32_t rows = set.NTOT();
  const std::int32_t curves = set.NLC();
  const double periodDays = rounded::quotient<double>(trial.period, 24.0L);
  // Widened before doubling, so that a large order cannot overflow 32 bits.
  const std::int64_t columns = std::int64_t{curves} + 2 * std::int64_t{trial.fitOrder};
  fit.parameterCount = static_cast<std::int32_t>(columns);
  fit.degreesOfFreedom = static_cast<float>(std::int64_t{rows} - columns);
  fit.reachedSolver = false;
  fit.tablesTooLarge = false;
  // With 58 observations and 8 columns, 50 degrees of freedom remain and the factor is 1.01.
  const float peFactor = rounded::plusQuotient(1.0L, 0.5L, fit.degreesOfFreedom);

  if (columns > rows) {
    // The solver refuses this before touching anything, so the matrix need not be built.
    fit.status = -2;
    return;
  }
  // A negative order makes columns smaller than curves, yet buildDesignMatrix still clears and
  // fills one column per curve: 3 curves at order -1 give 1 column but need 3 stored.
  const std::int64_t storedColumns = std::max<std::int64_t>(columns, curves);
  if (!reserveFitTables(tables, rows, storedColumns)) {
    fit.tablesTooLarge = true;
    return;
  }
  // Never shrunk, so after a wider fit the size exceeds parameterCount; use the count, not the
  // size.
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

  // Taken from the solver's work table only after success; a sum of 0.5 over 50 degrees of freedom
  // gives a DSP of 0.1.
  const float residualSumOfSquares = tables.work[0];
  fit.DSP = rounded::rootOfQuotient(residualSumOfSquares, fit.degreesOfFreedom);
  fit.PE = rounded::product(fit.DSP, set.weightedMeanError);
  fit.scaledPE = rounded::product(fit.PE, peFactor);
}

// The counts are replaced even when the fit failed, while DSP, PE and the coefficient values stay
// from an earlier fit; valid tells the two cases apart.
void keepFit(const TrialFit& fit, FitSolution& solution) {
  solution.parameterCount = fit.parameterCount;
  solution.degreesOfFreedom = fit.degreesOfFreedom;
  solution.valid = false;
  if (fit.tablesTooLarge) return;  // no solve was made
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
  // A fresh record each call, so a fit that fails returns a scaledPE of 0.
  TrialFit fit;
  fitTrial(set, trial, tables, fit);
  keepFit(fit, solution);
  return FitResult{.status = fit.status, .tablesTooLarge = fit.tablesTooLarge, .scaledPE = fit.scaledPE};
}

}  // namespace lcfit
