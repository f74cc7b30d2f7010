#pragma once
// The result of the most recent fit. Its solver status is the caller's (FitResult, TrialFit):
// here only `valid` says whether the fit succeeded.

#include <cstdint>
#include <vector>

namespace lcfit {

struct FitSolution {
  // Elements 0..parameterCount-1 (when valid) hold the parameters in design-column order:
  // the NLC zero points, then sine and cosine coefficient of each harmonic.
  std::vector<float> coefficients;
  std::int32_t parameterCount = 0;   // NLC + 2 x fitOrder of the most recent fit
  float degreesOfFreedom = 0.0f;     // NTOT - parameterCount of the most recent fit
  float DSP = 0.0f;
  float PE = 0.0f;
  // True only after a successful fit on the current observation file; a load and a failed
  // fit clear it.
  bool valid = false;
};

}  // namespace lcfit
