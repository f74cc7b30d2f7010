// The phase angles in double vector lanes, compiled for every Highway target of the solver's
// kernels and chosen at run time.
//
// Why double lanes give the reference bits. The reference forms x = t / P in extended precision
// and rounds it to double, then f = x - trunc(x) (exact in either format), then the product
// f x 2 pi (a double constant) in extended precision rounded to float.
// - The quotient: the double division gives q, the double nearest t / P. The extended quotient,
//   rounded again to double, gives q too unless t / P lies within half an extended ulp of a
//   midpoint between two doubles. The remainder r = t - q P is exact in double (a fused
//   multiply-add), and t / P = q + r / P, so its distance from the midpoints beside q is
//   ulp(q) / 2 - |r| / |P| when q is not a power of two (then both neighbours of q lie in its
//   binade). Lanes with |r| >= |P| ulp(q) (1/2 - 2^-10), far wider than the half extended ulp
//   ulp(q) 2^-12, or with q a power of two, zero, tiny or not finite, are recomputed.
// - The product is one rounding of an exact value to double; the midpoint rule of the solver's
//   kernels (fit/solver_kernels_simd.cpp) decides it unless the double lies exactly on a float
//   midpoint or outside the normal float range (and is not itself a float).

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSE4 | HWY_SSSE3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fit/phase_angles.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "fit/fast_path.h"
#include "fit/fit_once.h"
#include "fit/float_boundaries.h"
#include "fit/harmonic.h"
#include "fit/phase_angles.h"

HWY_BEFORE_NAMESPACE();
namespace lcfit::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using DoubleTag = hn::ScalableTag<double>;
using FloatTag = hn::Rebind<float, DoubleTag>;
using BitsTag = hn::RebindToSigned<DoubleTag>;

constexpr std::int64_t kExponentMask = 0x7FF0000000000000;
constexpr std::int64_t kFractionMask = 0x000FFFFFFFFFFFFF;
using float_boundaries::kMagnitudeMask;
// Quotients below 2^-800 are recomputed, and periods outside [2^-100, 2^100] take the reference
// path: then ulp(q) is a normal double and the remainder r, a multiple of ulp(q) ulp(P), is exact.
constexpr std::int64_t kSmallestQuotientExponent = std::int64_t{1023 - 800} << 52;
using float_boundaries::kLargestNormalFloatBits;
using float_boundaries::kLowBitsMask;
using float_boundaries::kMidpointBits;
using float_boundaries::kSmallestNormalFloatBits;

// The lanes whose quotient q = t / P may not be the extended quotient rounded to double.
hn::Mask<DoubleTag> QuotientUndecided(hn::Vec<DoubleTag> q, hn::Vec<DoubleTag> remainder, hn::Vec<DoubleTag> period) {
  const DoubleTag dd;
  const BitsTag di;
  const auto bits = hn::BitCast(di, q);
  const auto exponent = hn::And(bits, hn::Set(di, kExponentMask));
  const auto ulp = hn::BitCast(dd, hn::Sub(exponent, hn::Set(di, std::int64_t{52} << 52)));
  const auto bound = hn::Mul(hn::Abs(period), hn::Mul(ulp, hn::Set(dd, 0.5 - 0x1p-10)));
  const auto nearMidpoint = hn::RebindMask(di, hn::Ge(hn::Abs(remainder), bound));
  const auto powerOfTwo = hn::Eq(hn::And(bits, hn::Set(di, kFractionMask)), hn::Zero(di));
  const auto outside = hn::Or(hn::Lt(exponent, hn::Set(di, kSmallestQuotientExponent)),
                              hn::Eq(exponent, hn::Set(di, kExponentMask)));
  return hn::RebindMask(dd, hn::Or(hn::Or(nearMidpoint, powerOfTwo), outside));
}

// The lanes whose product p cannot be rounded to float here: exactly on a float midpoint, or
// outside the normal float range, and not itself a float.
hn::Mask<DoubleTag> ProductUndecided(hn::Vec<DoubleTag> p) {
  const DoubleTag dd;
  const BitsTag di;
  const auto bits = hn::BitCast(di, p);
  const auto magnitude = hn::And(bits, hn::Set(di, kMagnitudeMask));
  const auto onMidpoint = hn::Eq(hn::And(bits, hn::Set(di, kLowBitsMask)), hn::Set(di, kMidpointBits));
  const auto outside = hn::Or(hn::Lt(magnitude, hn::Set(di, kSmallestNormalFloatBits)),
                              hn::Gt(magnitude, hn::Set(di, kLargestNormalFloatBits)));
  const auto suspect = hn::RebindMask(dd, hn::Or(onMidpoint, outside));
  const auto isFloat = hn::Eq(hn::PromoteTo(dd, hn::DemoteTo(FloatTag(), p)), p);
  return hn::AndNot(isFloat, suspect);
}

}  // namespace

// The angles of one vector of times; the undecided lanes as a mask.
HWY_INLINE hn::Mask<DoubleTag> AnglesOf(hn::Vec<DoubleTag> time, hn::Vec<DoubleTag> period, float* out) {
  const DoubleTag dd;
  const auto q = hn::Div(time, period);
  const auto remainder = hn::NegMulAdd(q, period, time);  // t - q P, exact
  const auto p = hn::Mul(hn::Sub(q, hn::Trunc(q)), hn::Set(dd, kTwoPi));
  hn::StoreU(hn::DemoteTo(FloatTag(), p), FloatTag(), out);
  return hn::Or(QuotientUndecided(q, remainder, period), ProductUndecided(p));
}

std::size_t PhaseAngles(const double* t, std::size_t n, double periodDays, float* out) {
  const DoubleTag dd;
  const std::size_t lanes = hn::Lanes(dd);
  std::size_t recomputed = 0;
  if (!(periodDays >= 0x1p-100 && periodDays <= 0x1p100)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = phaseAngle(t[i], periodDays);
    return n;
  }
  const auto period = hn::Set(dd, periodDays);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto undecided = AnglesOf(hn::LoadU(dd, t + i), period, out + i);
    if (HWY_UNLIKELY(!hn::AllFalse(dd, undecided))) {
      for (std::size_t j = i; j < i + lanes; ++j) out[j] = phaseAngle(t[j], periodDays);
      recomputed += hn::CountTrue(dd, undecided);
    }
  }
  if (i < n) {
    // The last few through one vector, its unused lanes repeating the last time.
    HWY_ALIGN double times[hn::MaxLanes(DoubleTag())];
    HWY_ALIGN float angles[hn::MaxLanes(DoubleTag())];
    HWY_ALIGN std::int64_t flags[hn::MaxLanes(DoubleTag())];
    for (std::size_t lane = 0; lane < lanes; ++lane) times[lane] = t[std::min(i + lane, n - 1)];
    const BitsTag di;
    const auto undecided = AnglesOf(hn::Load(dd, times), period, angles);
    hn::Store(hn::VecFromMask(di, hn::RebindMask(di, undecided)), di, flags);
    for (std::size_t j = i; j < n; ++j) {
      if (flags[j - i] == 0) {
        out[j] = angles[j - i];
      } else {
        out[j] = phaseAngle(t[j], periodDays);
        ++recomputed;
      }
    }
  }
  return recomputed;
}

}  // namespace lcfit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "fit/vector_dispatch.h"

namespace lcfit {

namespace fast {
std::size_t phaseAngles(std::span<const double> centredTimes, double periodDays, std::span<float> out) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, PhaseAngles)(centredTimes.data(), centredTimes.size(), periodDays, out.data());
}
}  // namespace fast

void phaseAngles(std::span<const double> centredTimes, double periodDays, std::span<float> out) {
  if (!fastPathEnabled()) {
    for (std::size_t i = 0; i < centredTimes.size(); ++i) out[i] = phaseAngle(centredTimes[i], periodDays);
    return;
  }
  const std::size_t recomputed = fast::phaseAngles(centredTimes, periodDays, out);
  addFastPathCounts(FastKernel::Arithmetic, centredTimes.size(), recomputed);
}

}  // namespace lcfit
#endif  // HWY_ONCE
