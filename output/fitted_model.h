#pragma once
// The fitted light-curve model as the output pass evaluates it: zero points, a Fourier series in
// the phase of the reported period, and that period in hours and in days.

#include <cstdint>
#include <span>

#include "fit/fit_solution.h"
#include "output/reported_fit.h"

namespace lcfit {

struct FittedModel {
  std::span<const float> coefficients;  // c(1).. in design-column order
  std::int32_t zeroPointCount = 0;      // NLC: c(1)..c(NLC) are the zero points
  std::int32_t harmonics = 0;           // the reported order; 0 or less: no periodic part
  float periodHours = 0.0f;             // P_h: the reported period rounded to 32 bits
  double periodDays = 0.0;              // P_d: the reported period / 24
};

// The model refers to solution.coefficients, which must outlive it.
FittedModel makeFittedModel(const FitSolution& solution, std::int32_t lightCurveCount,
                            ReportedFit fit);

// c(index), 1-based; entries the coefficient table never received read as zero.
float coefficientAt(const FittedModel& model, std::int32_t index);

// H(phi): the sum over the harmonics k of c(NLC+2k-1) sin(k phi) + c(NLC+2k) cos(k phi), rounded
// to 32 bits after every harmonic, each angle k phi rounded to 32 bits before its sine and cosine.
float fourierSum(const FittedModel& model, float phaseAngle);

}  // namespace lcfit
