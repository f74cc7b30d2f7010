#pragma once
// A quick look at every trial of a scan: the weighted least-squares chi-square of the fit, worked
// out in double precision from sums over the observations rather than by the exact fit's QR.
//
// The zero points are indicator columns of disjoint light curves, so their block of the normal
// equations is diagonal and drops out in closed form: what is left is the Schur complement, a
// 2K x 2K system in the K harmonics. Its entries are sums of w cos(m theta) and w sin(m theta)
// for m up to 2K, over all observations and per light curve: O(N K) a trial, with the phases
// carried from trial to trial by rotation along the grid. A trial costs
// O(N K + L K^2 + K^3) against the exact fit's O(N (L + 2K)^2).
//
// The screen is no substitute for the exact fit: it only tells where a minimum cannot be. Where
// its own arithmetic is not sound (a system near singular, a fit that explains nearly all the
// scatter) it says so, and the exact fit decides there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "input/observation_set.h"

namespace lcfit::analysis {

struct ScreenedTrial {
  double dsp = 0.0;
  // False where the double-precision solve cannot be trusted to stand for the exact fit.
  bool trusted = false;
};

// The highest order screened; above it every trial is fitted exactly.
inline constexpr std::int32_t kMostScreenedOrder = 64;

// The vector units the screen's loops are compiled for. Each gives the same values to the bit
// (the same operations in the same order, eight rows side by side, without fused multiply-adds):
// only their speed differs.
enum class ScreenTarget { portable, avx2, avx512 };

// The targets this machine runs, the portable one first, the widest last.
std::vector<ScreenTarget> supportedScreenTargets();
// The target the screens use: the widest the machine runs, unless one was chosen.
ScreenTarget screenTarget();
// Chooses the target of later screens (tests; nothing: the widest again). False, changing
// nothing, for a target this machine does not run.
bool chooseScreenTarget(std::optional<ScreenTarget> target);
std::string_view screenTargetName(ScreenTarget target);

// True when `set` at `order` can be screened at all (an order from 1 to kMostScreenedOrder, more
// observations than parameters).
bool screenable(const ObservationSet& set, std::int32_t order);

// The screened DSP of every period (hours), on up to `workers` threads of the pool. `progress`,
// when given, is called on the caller's thread with the count of trials screened so far; false
// ends the screen early (the trials not reached are left untrusted).
std::vector<ScreenedTrial> screenTrials(const ObservationSet& set, std::span<const double> periods,
                                        std::int32_t order, std::int32_t workers,
                                        const std::function<bool(std::size_t)>& progress = {});

}  // namespace lcfit::analysis
