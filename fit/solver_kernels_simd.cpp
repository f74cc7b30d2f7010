// The solver's exact fast kernels in double vector lanes, compiled for every Highway target and
// chosen at run time (HWY_DYNAMIC_DISPATCH). Only fit/solver_kernels.cpp calls them, and only
// when fastPathEnabled().
//
// Why double lanes give the reference bits. Every value stored here is one rounding of an exact
// value x formed from floats: a float plus or minus the product of two floats (the product is
// exact in double, so a fused or an unfused multiply-add in double is one rounding of x), or the
// quotient of two floats. The reference rounds x to the 64-bit significand first, then to float;
// here x is rounded to 53 bits (d), then to float. A float rounding boundary m (the midpoint of
// two neighbouring floats, or the overflow threshold) is itself a double. If d != m, then x and
// d lie on the same side of m (d is the double nearest x), and so does the extended value e (if
// x is within half an extended ulp of m, it is within half a double ulp too, and d = m). So both
// roundings agree unless d is exactly a boundary. Lanes where it is (the low 29 fraction bits are
// 1 followed by zeros), or where d lies outside the normal float range (the boundaries are
// spaced differently below it; above it lies infinity), are recomputed on the reference path,
// unless d is itself a float. Every kernel returns how many values it recomputed.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fit/solver_kernels_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "fit/solver_kernels_simd.h"

HWY_BEFORE_NAMESPACE();
namespace lcfit::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using DoubleTag = hn::ScalableTag<double>;
using FloatTag = hn::Rebind<float, DoubleTag>;
using IndexTag = hn::Rebind<std::int32_t, DoubleTag>;
using BitsTag = hn::RebindToSigned<DoubleTag>;

constexpr std::int64_t kLowBitsMask = (std::int64_t{1} << 29) - 1;
constexpr std::int64_t kMidpointBits = std::int64_t{1} << 28;
constexpr std::int64_t kSmallestNormalFloatExponent = 1023 - 126;  // biased, of 2^-126
constexpr std::int64_t kMagnitudeMask = 0x7FFFFFFFFFFFFFFF;
// The largest double below 2^128: above it a float rounding gives infinity.
constexpr std::int64_t kLargestNormalFloatBits = (std::int64_t{1023 + 128} << 52) - 1;

// Rounds to float and back: the running value of a float chain, held in a double lane.
hn::Vec<DoubleTag> ToFloatAndBack(hn::Vec<DoubleTag> d) {
  return hn::PromoteTo(DoubleTag(), hn::DemoteTo(FloatTag(), d));
}

// The lanes whose double result d cannot be rounded to float here: d is exactly on a float
// midpoint, or outside the normal float range, and is not itself a float. (A d that is a float
// is decided: the exact value lies within half a double ulp of it, far from any boundary.)
hn::Mask<DoubleTag> Undecided(hn::Vec<DoubleTag> d) {
  const BitsTag di;
  const auto bits = hn::BitCast(di, d);
  const auto onMidpoint =
      hn::Eq(hn::And(bits, hn::Set(di, kLowBitsMask)), hn::Set(di, kMidpointBits));
  const auto magnitude = hn::And(bits, hn::Set(di, kMagnitudeMask));
  const auto outside =
      hn::Or(hn::Lt(magnitude, hn::Set(di, kSmallestNormalFloatExponent << 52)),
             hn::Gt(magnitude, hn::Set(di, kLargestNormalFloatBits)));
  const auto suspect = hn::RebindMask(DoubleTag(), hn::Or(onMidpoint, outside));
  return hn::AndNot(hn::Eq(ToFloatAndBack(d), d), suspect);
}

// The same test for one value.
bool DecidedInDouble(double d) {
  std::int64_t bits;
  __builtin_memcpy(&bits, &d, sizeof bits);
  const std::int64_t magnitude = bits & kMagnitudeMask;
  const bool suspect = (bits & kLowBitsMask) == kMidpointBits ||
                       magnitude < (kSmallestNormalFloatExponent << 52) ||
                       magnitude > kLargestNormalFloatBits;
  return !suspect || static_cast<double>(static_cast<float>(d)) == d;
}

// Running sums over the rows, one column per lane: V vectors of chains advance together, so
// that their latencies overlap. `Square` chains sum x^2, the others u(i) x.
constexpr std::size_t kMaxVectors = 4;

struct ChainVector {
  const float* base;
  std::size_t leadingDimension;
  std::size_t count;  // lanes in use; the others repeat the first column and are not stored
  float* out;
};

// The rare row where some lane cannot be decided in double: those lanes take the reference.
// Returns the new running sums; `recomputed` counts the lanes in use that were recomputed.
template <bool Square>
HWY_NOINLINE hn::Vec<DoubleTag> RecomputeLanes(hn::Vec<DoubleTag> sum, hn::Vec<DoubleTag> next,
                                               hn::Vec<FloatTag> entries, float u,
                                               std::size_t lanesInUse, std::size_t& recomputed) {
  const DoubleTag dd;
  const FloatTag df;
  const BitsTag dbits;
  constexpr std::size_t kLanes = hn::MaxLanes(DoubleTag());
  HWY_ALIGN double previous[kLanes];
  HWY_ALIGN double decided[kLanes];
  HWY_ALIGN float xs[kLanes];
  HWY_ALIGN std::int64_t flags[kLanes];
  hn::Store(sum, dd, previous);
  hn::Store(ToFloatAndBack(next), dd, decided);
  hn::Store(entries, df, xs);
  hn::Store(hn::VecFromMask(dbits, hn::RebindMask(dbits, Undecided(next))), dbits, flags);
  for (std::size_t lane = 0; lane < hn::Lanes(dd); ++lane) {
    if (flags[lane] == 0) continue;
    const float b = Square ? xs[lane] : u;
    decided[lane] =
        solver_kernels::reference::plusProduct(static_cast<float>(previous[lane]), b, xs[lane]);
    if (lane < lanesInUse) ++recomputed;
  }
  return hn::Load(dd, decided);
}

// One row of every chain: sums(v) = float(sums(v) + u x(v)) (or x(v)^2).
template <bool Square, std::size_t V>
HWY_INLINE void ChainStep(float u, const hn::Vec<FloatTag> (&entries)[V],
                          hn::Vec<DoubleTag> (&sums)[V], const ChainVector* vectors,
                          std::size_t& recomputed) {
  const DoubleTag dd;
  hn::Vec<DoubleTag> next[V];
  auto undecided = hn::FirstN(dd, 0);
  for (std::size_t v = 0; v < V; ++v) {
    const auto x = hn::PromoteTo(dd, entries[v]);
    if constexpr (Square) {
      next[v] = hn::MulAdd(x, x, sums[v]);
    } else {
      next[v] = hn::MulAdd(hn::Set(dd, static_cast<double>(u)), x, sums[v]);
    }
    undecided = hn::Or(undecided, Undecided(next[v]));
  }
  if (HWY_LIKELY(hn::AllFalse(dd, undecided))) {
    for (std::size_t v = 0; v < V; ++v) sums[v] = ToFloatAndBack(next[v]);
  } else {
    for (std::size_t v = 0; v < V; ++v) {
      sums[v] = RecomputeLanes<Square>(sums[v], next[v], entries[v], u, vectors[v].count, recomputed);
    }
  }
}

template <bool Square, std::size_t V>
std::size_t ChainVectors(const float* u, std::size_t rows, const ChainVector* vectors) {
  const DoubleTag dd;
  const FloatTag df;
  const IndexTag di;
  hn::Vec<DoubleTag> sums[V];
  for (std::size_t v = 0; v < V; ++v) sums[v] = hn::Zero(dd);
  std::size_t recomputed = 0;
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  if constexpr (hn::MaxLanes(DoubleTag()) == 4) {
    // Four rows at a time: four loads along each column, transposed into four rows of lanes.
    const hn::RepartitionToWide<decltype(df)> d64;
    const float* columns[V][4];
    for (std::size_t v = 0; v < V; ++v) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        columns[v][lane] = vectors[v].base + (lane < vectors[v].count ? lane * vectors[v].leadingDimension : 0);
      }
    }
    for (; i + 4 <= rows; i += 4) {
      hn::Vec<FloatTag> byRow[4][V];
      for (std::size_t v = 0; v < V; ++v) {
        const auto a = hn::LoadU(df, columns[v][0] + i);
        const auto b = hn::LoadU(df, columns[v][1] + i);
        const auto c = hn::LoadU(df, columns[v][2] + i);
        const auto e = hn::LoadU(df, columns[v][3] + i);
        const auto ab0 = hn::BitCast(d64, hn::InterleaveLower(df, a, b));  // a0 b0 a1 b1
        const auto ce0 = hn::BitCast(d64, hn::InterleaveLower(df, c, e));  // c0 e0 c1 e1
        const auto ab2 = hn::BitCast(d64, hn::InterleaveUpper(df, a, b));  // a2 b2 a3 b3
        const auto ce2 = hn::BitCast(d64, hn::InterleaveUpper(df, c, e));  // c2 e2 c3 e3
        byRow[0][v] = hn::BitCast(df, hn::InterleaveLower(d64, ab0, ce0));
        byRow[1][v] = hn::BitCast(df, hn::InterleaveUpper(d64, ab0, ce0));
        byRow[2][v] = hn::BitCast(df, hn::InterleaveLower(d64, ab2, ce2));
        byRow[3][v] = hn::BitCast(df, hn::InterleaveUpper(d64, ab2, ce2));
      }
      for (std::size_t r = 0; r < 4; ++r) {
        ChainStep<Square, V>(Square ? 0.0f : u[i + r], byRow[r], sums, vectors, recomputed);
      }
    }
  }
#endif
  hn::Vec<IndexTag> offsets[V];
  for (std::size_t v = 0; v < V; ++v) {
    const auto lane = hn::Iota(di, 0);
    const auto used = hn::Lt(lane, hn::Set(di, static_cast<std::int32_t>(vectors[v].count)));
    offsets[v] = hn::IfThenElseZero(
        used, hn::Mul(lane, hn::Set(di, static_cast<std::int32_t>(vectors[v].leadingDimension))));
  }
  for (; i < rows; ++i) {
    hn::Vec<FloatTag> entries[V];
    for (std::size_t v = 0; v < V; ++v) entries[v] = hn::GatherIndex(df, vectors[v].base + i, offsets[v]);
    ChainStep<Square, V>(Square ? 0.0f : u[i], entries, sums, vectors, recomputed);
  }
  for (std::size_t v = 0; v < V; ++v) {
    HWY_ALIGN float result[hn::MaxLanes(DoubleTag())];
    hn::Store(hn::DemoteTo(df, sums[v]), df, result);
    for (std::size_t lane = 0; lane < vectors[v].count; ++lane) vectors[v].out[lane] = result[lane];
  }
  return recomputed;
}

template <bool Square>
std::size_t RunChains(const float* u, std::size_t rows, const ChainVector* vectors, std::size_t n) {
  switch (n) {
    case 1: return ChainVectors<Square, 1>(u, rows, vectors);
    case 2: return ChainVectors<Square, 2>(u, rows, vectors);
    case 3: return ChainVectors<Square, 3>(u, rows, vectors);
    default: return ChainVectors<Square, 4>(u, rows, vectors);
  }
}

// Splits column groups into vectors of lanes and runs them kMaxVectors at a time.
template <bool Square>
std::size_t Chains(const float* u, std::size_t rows, const simd::ColumnGroup* groups,
                   std::size_t groupCount) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  ChainVector vectors[kMaxVectors];
  std::size_t n = 0;
  std::size_t recomputed = 0;
  for (std::size_t g = 0; g < groupCount; ++g) {
    for (std::size_t c = 0; c < groups[g].count; c += lanes) {
      vectors[n] = {groups[g].first + c * groups[g].leadingDimension, groups[g].leadingDimension,
                    groups[g].count - c < lanes ? groups[g].count - c : lanes, groups[g].out + c};
      if (++n == kMaxVectors) {
        recomputed += RunChains<Square>(u, rows, vectors, n);
        n = 0;
      }
    }
  }
  if (n > 0) recomputed += RunChains<Square>(u, rows, vectors, n);
  return recomputed;
}

}  // namespace

std::size_t SumsOfSquares(std::size_t rows, const simd::ColumnGroup* groups, std::size_t groupCount) {
  return Chains<true>(nullptr, rows, groups, groupCount);
}

std::size_t DotProducts(const float* u, std::size_t rows, const simd::ColumnGroup* groups,
                        std::size_t groupCount) {
  return Chains<false>(u, rows, groups, groupCount);
}

// x(i) = x(i) - u(i) t across the rows.
std::size_t SubtractMultiple(float* x, const float* u, std::size_t n, float t) {
  const DoubleTag dd;
  const FloatTag df;
  const std::size_t lanes = hn::Lanes(dd);
  const auto scale = hn::Set(dd, t);
  std::size_t recomputed = 0;
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto next = hn::NegMulAdd(hn::PromoteTo(dd, hn::LoadU(df, u + i)), scale,
                                    hn::PromoteTo(dd, hn::LoadU(df, x + i)));
    const auto undecided = Undecided(next);
    if (HWY_UNLIKELY(!hn::AllFalse(dd, undecided))) {
      const std::size_t open = hn::CountTrue(dd, undecided);
      for (std::size_t j = i; j < i + lanes; ++j) {
        x[j] = solver_kernels::reference::minusProduct(x[j], u[j], t);
      }
      recomputed += open;
    } else {
      hn::StoreU(hn::DemoteTo(df, next), df, x + i);
    }
  }
  for (; i < n; ++i) {
    const double d = static_cast<double>(x[i]) - static_cast<double>(u[i]) * static_cast<double>(t);
    if (DecidedInDouble(d)) {
      x[i] = static_cast<float>(d);
    } else {
      x[i] = solver_kernels::reference::minusProduct(x[i], u[i], t);
      ++recomputed;
    }
  }
  return recomputed;
}

// a(i) = a(i) / b(i).
std::size_t Quotients(float* a, const float* b, std::size_t n) {
  const DoubleTag dd;
  const FloatTag df;
  const std::size_t lanes = hn::Lanes(dd);
  std::size_t recomputed = 0;
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto next =
        hn::Div(hn::PromoteTo(dd, hn::LoadU(df, a + i)), hn::PromoteTo(dd, hn::LoadU(df, b + i)));
    const auto undecided = Undecided(next);
    if (HWY_UNLIKELY(!hn::AllFalse(dd, undecided))) {
      recomputed += hn::CountTrue(dd, undecided);
      for (std::size_t j = i; j < i + lanes; ++j) a[j] = solver_kernels::reference::quotient(a[j], b[j]);
    } else {
      hn::StoreU(hn::DemoteTo(df, next), df, a + i);
    }
  }
  for (; i < n; ++i) {
    const double d = static_cast<double>(a[i]) / static_cast<double>(b[i]);
    if (DecidedInDouble(d)) {
      a[i] = static_cast<float>(d);
    } else {
      a[i] = solver_kernels::reference::quotient(a[i], b[i]);
      ++recomputed;
    }
  }
  return recomputed;
}

}  // namespace lcfit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lcfit::simd {

HWY_EXPORT(SumsOfSquares);
HWY_EXPORT(DotProducts);
HWY_EXPORT(SubtractMultiple);
HWY_EXPORT(Quotients);

std::size_t sumsOfSquares(std::size_t rows, const ColumnGroup* groups, std::size_t groupCount) {
  return HWY_DYNAMIC_DISPATCH(SumsOfSquares)(rows, groups, groupCount);
}

std::size_t dotProducts(const float* u, std::size_t rows, const ColumnGroup* groups,
                        std::size_t groupCount) {
  return HWY_DYNAMIC_DISPATCH(DotProducts)(u, rows, groups, groupCount);
}

std::size_t subtractMultiple(float* x, const float* u, std::size_t n, float t) {
  return HWY_DYNAMIC_DISPATCH(SubtractMultiple)(x, u, n, t);
}

std::size_t quotients(float* a, const float* b, std::size_t n) {
  return HWY_DYNAMIC_DISPATCH(Quotients)(a, b, n);
}

}  // namespace lcfit::simd
#endif  // HWY_ONCE
