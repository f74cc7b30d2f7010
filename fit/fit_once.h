#pragma once
// One fit: the weighted design matrix of a zero point per light curve plus a Fourier series in
// the phase of the trial period, solved by least squares, and its scatter figures.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fit/fit_plan.h"
#include "fit/fit_settings.h"
#include "fit/fit_solution.h"
#include "fit/fit_tables.h"
#include "input/observation_set.h"

namespace lcfit {

struct FitResult {
  std::int32_t status = 0;      // 0 success, else the solver's status
  // No solve was made: the tables would not fit in memory. Test it before the status, which
  // then stays 0.
  bool tablesTooLarge = false;
  float scaledPE = 0.0f;    // PE x (1 + 0.5 / degrees of freedom); shown only by the progress line
};

// The outcome of one trial's fit, held apart from the program's solution until the run takes it.
struct TrialFit {
  std::int32_t status = 0;  // 0 success, else the solver's status
  // No solve was made: the tables would not fit in memory (the status then stays 0).
  bool tablesTooLarge = false;
  std::int32_t parameterCount = 0;
  float degreesOfFreedom = 0.0f;
  // True once the tables were made ready for the solver (enough observations, enough memory);
  // the solution's coefficient table then grows to parameterCount.
  bool reachedSolver = false;
  float DSP = 0.0f;
  float PE = 0.0f;
  float scaledPE = 0.0f;
  // The weighted residual sum of squares, the chi-square (defined at zero degrees of freedom,
  // where the DSP is not).
  float residualSumOfSquares = 0.0f;
  std::vector<float> coefficients;  // the first parameterCount hold the parameters on success
};

// Fits one trial in `tables`, writing nothing else: any number of trials can be fitted at the
// same time, each in tables of its own. `fit` is reused, so a run allocates nothing per fit.
void fitTrial(const ObservationSet& set, const Trial& trial, FitTables& tables, TrialFit& fit);

// Fits each trial in its own tables, as fitTrial does, to the bit; consecutive trials of the same
// order and tolerance are solved side by side (solveInterleavedSystems).
void fitTrials(const ObservationSet& set, std::span<const Trial> trials, std::span<FitTables* const> tables,
               std::span<TrialFit* const> fits);

// The most trials worth fitting together.
inline constexpr std::size_t kFitsTogether = 8;

// How many trials of `order` a worker fits together: on the fast path, as many as keep their
// tables in the caches (up to kFitsTogether); otherwise one.
std::size_t fitsTogether(const ObservationSet& set, std::int32_t order);

// Makes `fit` the program's most recent fit, as far as it got.
void keepFit(const TrialFit& fit, FitSolution& solution);

// Fits at settings.period and settings.fitOrder (fitTrial, then keepFit). Writes parameterCount
// and degreesOfFreedom of `solution`; on success also the coefficients, DSP, PE and `valid`.
FitResult fitOnce(const ObservationSet& set, const FitSettings& settings, FitTables& tables,
                  FitSolution& solution);

// Fills the design matrix (by columns, leading dimension NTOT) and right-hand side for `order`
// harmonics at `periodDays`. The tables must be reserved (reserveFitTables) for NTOT rows and
// max(NLC, NLC + 2 order) columns.
void buildDesignMatrix(const ObservationSet& set, std::int32_t order, double periodDays,
                       FitTables& tables);

// The phase angle of an observation: the fraction of a cycle (negative before T0) reduced in
// 64 bits, times 6.283185307, stored as a 32-bit angle.
float phaseAngle(double centredTime, double periodDays);

}  // namespace lcfit
