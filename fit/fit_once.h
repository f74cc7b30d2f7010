#pragma once
// One fit: the weighted design matrix of a zero point per light curve plus a Fourier series in
// the phase of the trial period, solved by least squares, and its scatter figures.

#include <cstdint>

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

// Fits at settings.period and settings.fitOrder. Writes parameterCount, degreesOfFreedom and the
// status of `solution`; on success also the coefficients, DSP, PE and `valid`.
FitResult fitOnce(const ObservationSet& set, const FitSettings& settings, FitTables& tables,
                  FitSolution& solution);

// Fills the design matrix (by columns, leading dimension NTOT) and right-hand side for `order`
// harmonics at `periodDays`. The tables must hold NTOT x max(NLC, NLC + 2 order) elements.
void buildDesignMatrix(const ObservationSet& set, std::int32_t order, double periodDays,
                       FitTables& tables);

// The phase angle of an observation: the fraction of a cycle (negative before T0) reduced in
// 64 bits, times 6.283185307, stored as a 32-bit angle.
float phaseAngle(double centredTime, double periodDays);

}  // namespace lcfit
