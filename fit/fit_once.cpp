#include "fit/fit_once.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "fit/fast_path.h"
#include "fit/harmonic.h"
#include "fit/large_pages.h"
#include "fit/phase_angles.h"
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
  for (std::size_t i = 0; i < rows; ++i) {
    const Observation& obs = set.observations[i];
    tables.rightHandSide[i] = obs.weightedMagnitude;
    tables.centredTimes[i] = obs.centredTime;
    tables.uncertainties[i] = obs.uncertainty;
  }
  phaseAngles(std::span<const double>(tables.centredTimes.data(), rows), periodDays,
              std::span<float>(tables.phaseAngles.data(), rows));
  // The weights 1 / uncertainty, each light curve's in its own zero-point column.
  std::size_t first = 0;
  for (std::size_t curve = 0; curve < curves; ++curve) {
    const auto count = static_cast<std::size_t>(set.lightCurves[curve].count);
    float* column = matrix + curve * rows + first;
    std::fill(column, column + count, 1.0f);
    solver_kernels::quotients(std::span<float>(column, count),
                              std::span<const float>(tables.uncertainties.data() + first, count));
    first += count;
  }

  // Column by column, so that the sines and cosines of a harmonic are evaluated in one batch.
  const std::span<const float> phases(tables.phaseAngles.data(), rows);
  const std::span<float> angles(tables.harmonicAngles.data(), rows);
  const std::span<const float> uncertainties(tables.uncertainties.data(), rows);
  for (std::int32_t k = 1; k <= order; ++k) {
    harmonicAngles(k, phases, angles);
    const std::size_t sineColumn = curves + 2 * static_cast<std::size_t>(k) - 2;
    const std::span<float> sines(matrix + sineColumn * rows, rows);
    const std::span<float> cosines(matrix + (sineColumn + 1) * rows, rows);
    storedSineCosines(angles, sines, cosines);
    solver_kernels::quotients(sines, uncertainties);
    solver_kernels::quotients(cosines, uncertainties);
  }
}

namespace {

// A fit up to its design matrix: false where it ends before the solver (`fit` then says why),
// else its tables are made and `peFactor` holds the factor of its scaled PE.
bool readyTrial(const ObservationSet& set, const Trial& trial, FitTables& tables, TrialFit& fit,
                float& peFactor) {
  const std::int32_t rows = set.NTOT();
  const std::int32_t curves = set.NLC();
  const std::int64_t columns = std::int64_t{curves} + 2 * std::int64_t{trial.fitOrder};
  fit.parameterCount = static_cast<std::int32_t>(columns);
  fit.degreesOfFreedom = static_cast<float>(std::int64_t{rows} - columns);
  fit.reachedSolver = false;
  fit.tablesTooLarge = false;
  peFactor = rounded::plusQuotient(1.0L, 0.5L, fit.degreesOfFreedom);

  if (columns > rows) {
    // The solver refuses this before touching anything, so the matrix need not be built.
    fit.status = -2;
    return false;
  }
  const std::int64_t storedColumns = std::max<std::int64_t>(columns, curves);
  if (!reserveFitTables(tables, rows, storedColumns)) {
    fit.tablesTooLarge = true;
    return false;
  }
  if (static_cast<std::int64_t>(fit.coefficients.size()) < columns) {
    fit.coefficients.resize(static_cast<std::size_t>(columns), 0.0f);
  }
  fit.reachedSolver = true;
  return true;
}

double periodInDays(const Trial& trial) { return rounded::quotient<double>(trial.period, 24.0L); }

// A fit up to its solve: readyTrial, then its design matrix in its tables.
bool prepareTrial(const ObservationSet& set, const Trial& trial, FitTables& tables, TrialFit& fit,
                  float& peFactor) {
  if (!readyTrial(set, trial, tables, fit, peFactor)) return false;
  buildDesignMatrix(set, trial.fitOrder, periodInDays(trial), tables);
  return true;
}

// The design matrices and right-hand sides of trials of one order side by side, one a lane of
// `interleaved` (see solveInterleavedSystems): the values buildDesignMatrix gives each, column by
// column, each trial's column made in the first columns of its own tables and moved into its
// lane. The zero points and the right-hand side are the same for every trial; each trial still
// makes its own zero points, so that the counts of the fast path are those of one fit at a time.
void buildInterleavedDesign(const ObservationSet& set, std::int32_t order, std::span<const Trial> trials,
                            std::span<FitTables* const> tables, std::span<float> interleaved, std::size_t lanes) {
  const std::size_t rows = set.observations.size();
  const std::size_t curves = set.lightCurves.size();
  const std::size_t count = trials.size();
  thread_local std::vector<float> zeros;
  zeros.assign(rows, 0.0f);
  FitTables& shared = *tables[0];
  for (std::size_t i = 0; i < rows; ++i) {
    const Observation& obs = set.observations[i];
    shared.rightHandSide[i] = obs.weightedMagnitude;
    shared.centredTimes[i] = obs.centredTime;
    shared.uncertainties[i] = obs.uncertainty;
  }
  const std::span<const float> uncertainties(shared.uncertainties.data(), rows);
  std::array<const float*, kFitsTogether> sources{};
  // Column j (from 0) of every trial, from `column(s)`, into its place.
  const auto place = [&](std::size_t j, const auto& column) {
    for (std::size_t s = 0; s < lanes; ++s) sources[s] = s < count ? column(s) : zeros.data();
    solver_kernels::fast::interleave(std::span(sources.data(), lanes), rows, interleaved.data() + j * rows * lanes);
  };
  const auto scratch = [&](std::size_t s, std::size_t column) { return tables[s]->designMatrix.data() + column * rows; };
  std::size_t first = 0;
  for (std::size_t curve = 0; curve < curves; ++curve) {
    const auto members = static_cast<std::size_t>(set.lightCurves[curve].count);
    for (std::size_t s = 0; s < count; ++s) {
      float* column = scratch(s, 0);
      std::fill(column, column + rows, 0.0f);
      std::fill(column + first, column + first + members, 1.0f);
      solver_kernels::quotients(std::span<float>(column + first, members), uncertainties.subspan(first, members));
    }
    place(curve, [&](std::size_t s) { return scratch(s, 0); });
    first += members;
  }
  for (std::size_t s = 0; s < count; ++s) {
    phaseAngles(std::span<const double>(shared.centredTimes.data(), rows), periodInDays(trials[s]),
                std::span<float>(tables[s]->phaseAngles.data(), rows));
  }
  for (std::int32_t k = 1; k <= order; ++k) {
    for (std::size_t s = 0; s < count; ++s) {
      const std::span<float> angles(tables[s]->harmonicAngles.data(), rows);
      harmonicAngles(k, std::span<const float>(tables[s]->phaseAngles.data(), rows), angles);
      const std::span<float> sines(scratch(s, 0), rows);
      const std::span<float> cosines(scratch(s, 1), rows);
      storedSineCosines(angles, sines, cosines);
      solver_kernels::quotients(sines, uncertainties);
      solver_kernels::quotients(cosines, uncertainties);
    }
    const std::size_t sineColumn = curves + 2 * static_cast<std::size_t>(k) - 2;
    place(sineColumn, [&](std::size_t s) { return scratch(s, 0); });
    place(sineColumn + 1, [&](std::size_t s) { return scratch(s, 1); });
  }
  place(curves + 2 * static_cast<std::size_t>(order), [&](std::size_t) { return shared.rightHandSide.data(); });
}

// The scatter figures of a solved fit.
void finishTrial(const ObservationSet& set, const FitTables& tables, float peFactor, std::int32_t status,
                 TrialFit& fit) {
  fit.status = status;
  if (status != 0) return;
  const float residualSumOfSquares = tables.work[0];
  fit.residualSumOfSquares = residualSumOfSquares;
  fit.DSP = rounded::rootOfQuotient(residualSumOfSquares, fit.degreesOfFreedom);
  fit.PE = rounded::product(fit.DSP, set.weightedMeanError);
  fit.scaledPE = rounded::product(fit.PE, peFactor);
}

LeastSquaresSystem systemOf(FitTables& tables, TrialFit& fit) {
  return {tables.designMatrix, tables.rightHandSide, fit.coefficients, tables.pivots, tables.work, 0};
}

// The trials `members` (ready, of one order and tolerance) solved: side by side in interleaved
// tables where they fill enough of the fast path's lanes, else each in its own tables.
void solveGroup(const ObservationSet& set, std::span<const Trial> trials, std::span<FitTables* const> tables,
                std::span<TrialFit* const> fits, std::span<const std::size_t> members,
                std::span<LeastSquaresSystem> systems) {
  if (members.empty()) return;
  const std::int32_t rows = set.NTOT();
  const std::int32_t columns = fits[members[0]]->parameterCount;
  const Trial& lead = trials[members[0]];
  const std::size_t lanes = interleavedSystemLanes();
  const std::size_t chunk = lanes >= 2 ? lanes : members.size();
  thread_local LargePageBuffer interleavedTables;
  std::array<Trial, kFitsTogether> chunkTrials;
  std::array<FitTables*, kFitsTogether> chunkTables{};
  for (std::size_t first = 0; first < members.size(); first += chunk) {
    const std::size_t count = std::min(chunk, members.size() - first);
    if (!worthSolvingInterleaved(count)) {
      // Too few to fill the lanes (or no lanes: the reference path), one after another.
      for (std::size_t m = first; m < first + count; ++m) {
        const std::size_t member = members[m];
        buildDesignMatrix(set, trials[member].fitOrder, periodInDays(trials[member]), *tables[member]);
        LeastSquaresSystem& system = systems[m];
        solveLeastSquares(system.matrix, system.rhs, rows, columns, 1, system.solution, system.pivots,
                          lead.solverTolerance, system.status, system.work);
      }
      continue;
    }
    const std::span<float> interleaved =
        interleavedTables.first(static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows) * lanes);
    for (std::size_t c = 0; c < count; ++c) {
      chunkTrials[c] = trials[members[first + c]];
      chunkTables[c] = tables[members[first + c]];
    }
    buildInterleavedDesign(set, lead.fitOrder, std::span(chunkTrials.data(), count), std::span(chunkTables.data(), count),
                           interleaved, lanes);
    solveInterleavedSystems(interleaved, systems.subspan(first, count), rows, columns, 1, lead.solverTolerance);
  }
}

}  // namespace

void fitTrial(const ObservationSet& set, const Trial& trial, FitTables& tables, TrialFit& fit) {
  float peFactor = 0.0f;
  if (!prepareTrial(set, trial, tables, fit, peFactor)) return;
  std::int32_t status = 0;
  solveLeastSquares(tables.designMatrix, tables.rightHandSide, set.NTOT(), fit.parameterCount, 1,
                    fit.coefficients, tables.pivots, trial.solverTolerance, status, tables.work);
  finishTrial(set, tables, peFactor, status, fit);
}

void fitTrials(const ObservationSet& set, std::span<const Trial> trials, std::span<FitTables* const> tables,
               std::span<TrialFit* const> fits) {
  constexpr std::size_t kMost = kFitsTogether;
  for (std::size_t first = 0; first < trials.size();) {
    // The trials from `first` that reach the solver with the same shape and tolerance, solved
    // together; one that ends before the solver ends the group.
    std::array<LeastSquaresSystem, kMost> systems;
    std::array<float, kMost> peFactors{};
    std::array<std::size_t, kMost> members{};
    std::size_t count = 0;
    std::size_t next = first;
    for (; next < trials.size() && count < kMost; ++next) {
      const Trial& trial = trials[next];
      if (count > 0 && (trial.fitOrder != trials[members[0]].fitOrder ||
                        !(trial.solverTolerance == trials[members[0]].solverTolerance))) {
        break;
      }
      if (!readyTrial(set, trial, *tables[next], *fits[next], peFactors[count])) {
        ++next;
        break;
      }
      systems[count] = systemOf(*tables[next], *fits[next]);
      members[count++] = next;
    }
    solveGroup(set, trials, tables, fits, std::span(members.data(), count), std::span(systems.data(), count));
    for (std::size_t m = 0; m < count; ++m) {
      finishTrial(set, *tables[members[m]], peFactors[m], systems[m].status, *fits[members[m]]);
    }
    first = next;
  }
}

std::size_t fitsTogether(const ObservationSet& set, std::int32_t order) {
  // Side by side the fits' running sums overlap; beyond the caches their tables would push each
  // other out.
  constexpr std::int64_t kTogetherBytes = std::int64_t{512} << 10;
  const std::int64_t columns = std::max<std::int64_t>(set.NLC(), set.NLC() + 2 * std::int64_t{order});
  const std::int64_t bytes = std::int64_t{set.NTOT()} * columns * static_cast<std::int64_t>(sizeof(float));
  if (!fastPathEnabled() || bytes <= 0) return 1;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(kTogetherBytes / bytes, 1, kFitsTogether));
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
