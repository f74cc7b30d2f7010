#pragma once
// What a fit of the analysis says: a result, no result because the observations cannot tell its
// parameters apart in 32-bit arithmetic, or no fit at all.
//
// Every fit of the analysis (scans, refinements, fits at a period, Python's) is solved with the
// rank tolerance kScanRankTolerance. The solver pivots on the largest remaining column norm and
// stops at the first step k whose remaining norm |R(k,k)| is not above tolerance x |R(1,1)|, the
// largest column norm of the weighted design matrix: the pivoted triangle's diagonal ratio
// |R(1,1)| / |R(k,k)| estimates the condition number kappa of the system. The tolerance is the
// square root of float's unit roundoff u = 2^-24: a least-squares solution in u-precise
// arithmetic has a relative error of order u kappa^2 (the residual's share), so beyond kappa =
// u^-1/2 = 4096 the coefficients hold no correct digit and the DSP made from them is not a
// measurement. An exactly rank-deficient system (identical times, two distinct times, a period
// whose phases repeat) leaves rounding noise of order u sqrt(M) |R(1,1)| in its last columns, far
// below the tolerance, and is always caught. The dialogue keeps its own setting (zero: only an
// exactly zero column stops it), so its output does not change.

#include <cstdint>
#include <string>
#include <string_view>

namespace lcfit::analysis {

inline constexpr float kScanRankTolerance = 0x1p-12f;

enum class FitStatus {
  fitted,         // a DSP and PE
  notDetermined,  // rank-deficient or too ill-conditioned for 32-bit arithmetic: NaN
  noFit,          // more parameters than observations, or tables too large for the memory
};

// "fitted", "not determined", "no fit": the words of the scan table and the JSON.
std::string_view statusName(FitStatus status);

// From the solver's status (0, the rank k > 0, or -1/-2) and whether the tables fitted in memory.
FitStatus statusOf(std::int32_t solverStatus, bool tablesTooLarge);

// Why a fit has no result, for a message: empty for a fitted one.
std::string statusReason(std::int32_t solverStatus, bool tablesTooLarge, std::int32_t parameters);

}  // namespace lcfit::analysis
