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

// The targets of the fast path: AVX3 (AVX-512) and AVX2, and the portable baseline that Highway
// always builds (which the fast path never runs: fit/fast_path.cpp requires one of the two).
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSE4 | HWY_SSSE3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fit/solver_kernels_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "fit/float_boundaries.h"
#include "fit/solver_kernels_simd.h"

HWY_BEFORE_NAMESPACE();
namespace lcfit::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using DoubleTag = hn::ScalableTag<double>;
using FloatTag = hn::Rebind<float, DoubleTag>;
using BitsTag = hn::RebindToSigned<DoubleTag>;

using float_boundaries::kLargestNormalFloatBits;
using float_boundaries::kLowBitsMask;
using float_boundaries::kMagnitudeMask;
using float_boundaries::kMidpointBits;
using float_boundaries::kSmallestNormalFloatExponent;

// Rounds to float and back: the running value of a float chain, held in a double lane.
hn::Vec<DoubleTag> ToFloatAndBack(hn::Vec<DoubleTag> d) {
  return hn::PromoteTo(DoubleTag(), hn::DemoteTo(FloatTag(), d));
}

// The cheaper test of the chains, which the rare rows that fail it refine: d exactly on a float
// midpoint, or outside the normal float range and not zero.
hn::Mask<DoubleTag> Suspect(hn::Vec<DoubleTag> d) {
  const BitsTag di;
  const auto bits = hn::BitCast(di, d);
  const auto onMidpoint =
      hn::Eq(hn::And(bits, hn::Set(di, kLowBitsMask)), hn::Set(di, kMidpointBits));
  const auto magnitude = hn::And(bits, hn::Set(di, kMagnitudeMask));
  const auto outside =
      hn::Or(hn::Lt(magnitude, hn::Set(di, kSmallestNormalFloatExponent << 52)),
             hn::Gt(magnitude, hn::Set(di, kLargestNormalFloatBits)));
  const auto nonZero = hn::Ne(magnitude, hn::Zero(di));
  return hn::RebindMask(DoubleTag(), hn::Or(onMidpoint, hn::And(outside, nonZero)));
}

// The lanes whose double result d cannot be rounded to float here: d is exactly on a float
// midpoint, or outside the normal float range, and is not itself a float. (A d that is a float
// is decided: the exact value lies within half a double ulp of it, far from any boundary.)
hn::Mask<DoubleTag> Undecided(hn::Vec<DoubleTag> d) {
  return hn::AndNot(hn::Eq(ToFloatAndBack(d), d), Suspect(d));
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
// that their latencies overlap. `Square` chains sum x^2, the others u(i) x, u one column for all
// lanes.
constexpr std::size_t kMaxVectors = 4;

// The columns of one vector of chains, one a lane; they may come from different tables.
struct ChainVector {
  const float* columns[hn::MaxLanes(DoubleTag())];  // lanes beyond `count` repeat the first
  float* outs[hn::MaxLanes(DoubleTag())];
  std::size_t count;  // lanes in use
};

// The rare row where some lane cannot be decided in double: those lanes take the reference,
// the others keep `rounded`. Returns the new running sums; `recomputed` counts the lanes in use
// that were recomputed.
template <bool Square>
HWY_NOINLINE hn::Vec<FloatTag> RecomputeLanes(hn::Vec<FloatTag> sum, hn::Vec<DoubleTag> next,
                                              hn::Vec<FloatTag> rounded, hn::Vec<FloatTag> entries,
                                              hn::Vec<FloatTag> us, std::size_t lanesInUse,
                                              std::size_t& recomputed) {
  const DoubleTag dd;
  const FloatTag df;
  const BitsTag dbits;
  constexpr std::size_t kLanes = hn::MaxLanes(DoubleTag());
  HWY_ALIGN float previous[kLanes];
  HWY_ALIGN float decided[kLanes];
  HWY_ALIGN float xs[kLanes];
  HWY_ALIGN float factors[kLanes];
  HWY_ALIGN std::int64_t flags[kLanes];
  HWY_ALIGN double asFloat[kLanes];
  HWY_ALIGN double exact[kLanes];
  hn::Store(sum, df, previous);
  hn::Store(rounded, df, decided);
  hn::Store(ToFloatAndBack(next), dd, asFloat);
  hn::Store(next, dd, exact);
  hn::Store(entries, df, xs);
  hn::Store(us, df, factors);
  hn::Store(hn::VecFromMask(dbits, hn::RebindMask(dbits, Suspect(next))), dbits, flags);
  for (std::size_t lane = 0; lane < hn::Lanes(dd); ++lane) {
    // A suspect value that is itself a float (zero, or below the normal range) is decided.
    if (flags[lane] == 0 || asFloat[lane] == exact[lane]) continue;
    const float b = Square ? xs[lane] : factors[lane];
    decided[lane] = solver_kernels::reference::plusProduct(previous[lane], b, xs[lane]);
    if (lane < lanesInUse) ++recomputed;
  }
  return hn::Load(df, decided);
}

// s + a x rounded once to float, for the lanes that double decides (d is s + a x in double).
// With a fused float multiply-add that is its result, the nearest float to the exact value: the
// double d and the exact value lie on the same side of every float rounding boundary unless d is
// one, which the caller's test catches. The chain then waits only on the multiply-add, while d
// and its test run beside it. Without a fused float operation, d rounded to float.
HWY_INLINE hn::Vec<FloatTag> RoundedPlusProduct(hn::Vec<FloatTag> s, hn::Vec<FloatTag> a,
                                                hn::Vec<FloatTag> x, hn::Vec<DoubleTag> d) {
#if HWY_NATIVE_FMA
  (void)d;
  return hn::MulAdd(a, x, s);
#else
  (void)s;
  (void)a;
  (void)x;
  return hn::DemoteTo(FloatTag(), d);
#endif
}

// x - u t rounded once to float, for the lanes that double decides (d is x - u t in double): as
// RoundedPlusProduct, the fused float operation where there is one (it spares a conversion of
// every value), else d rounded to float.
HWY_INLINE hn::Vec<FloatTag> RoundedMinusProduct(hn::Vec<FloatTag> x, hn::Vec<FloatTag> u, float t,
                                                 hn::Vec<DoubleTag> d) {
#if HWY_NATIVE_FMA
  (void)d;
  return hn::NegMulAdd(u, hn::Set(FloatTag(), t), x);
#else
  (void)x;
  (void)u;
  (void)t;
  return hn::DemoteTo(FloatTag(), d);
#endif
}

// The lanes exactly on a float midpoint.
hn::Mask<DoubleTag> OnMidpoint(hn::Vec<DoubleTag> d) {
  const BitsTag di;
  const auto bits = hn::BitCast(di, d);
  return hn::RebindMask(DoubleTag(),
                        hn::Eq(hn::And(bits, hn::Set(di, kLowBitsMask)), hn::Set(di, kMidpointBits)));
}

// One row of every chain: sums(v) = float(sums(v) + us(v) x(v)) (or x(v)^2). With InRange the
// caller has shown that no running sum can leave the normal float range (or zero), so only
// the midpoints need the test.
template <bool Square, bool InRange, std::size_t V>
HWY_INLINE void ChainStep(const hn::Vec<FloatTag> (&us)[V], const hn::Vec<FloatTag> (&entries)[V],
                          hn::Vec<FloatTag> (&sums)[V], const ChainVector* vectors,
                          std::size_t& recomputed) {
  const DoubleTag dd;
  hn::Vec<DoubleTag> next[V];
  hn::Vec<FloatTag> rounded[V];
  hn::Mask<DoubleTag> suspect[V];
  auto undecided = hn::FirstN(dd, 0);
  for (std::size_t v = 0; v < V; ++v) {
    const auto x = hn::PromoteTo(dd, entries[v]);
    const auto a = Square ? x : hn::PromoteTo(dd, us[v]);
    // The product of two floats is exact in double, so this is one rounding; the chain does not
    // wait on it.
    next[v] = hn::MulAdd(a, x, hn::PromoteTo(dd, sums[v]));
    rounded[v] = RoundedPlusProduct(sums[v], Square ? entries[v] : us[v], entries[v], next[v]);
    suspect[v] = InRange ? OnMidpoint(next[v]) : Suspect(next[v]);
    undecided = hn::Or(undecided, suspect[v]);
  }
  if (HWY_LIKELY(hn::AllFalse(dd, undecided))) {
    for (std::size_t v = 0; v < V; ++v) sums[v] = rounded[v];
  } else {
    // Only the vectors with a lane to decide take the reference path.
    for (std::size_t v = 0; v < V; ++v) {
      sums[v] = hn::AllFalse(dd, suspect[v])
                    ? rounded[v]
                    : RecomputeLanes<Square>(sums[v], next[v], rounded[v], entries[v], us[v], vectors[v].count,
                                             recomputed);
    }
  }
}

#if HWY_TARGET != HWY_SCALAR
// Rows i..i+R-1 of the lanes' columns (R the number of lanes, four or eight), transposed so
// that rows(r) holds row i + r of every lane.
template <std::size_t R>
HWY_INLINE void TransposedRows(const float* const* columns, std::size_t i, hn::Vec<FloatTag> (&rows)[R]) {
  const FloatTag df;
  const hn::RepartitionToWide<FloatTag> d64;
  if constexpr (R == 4) {
    const auto a = hn::LoadU(df, columns[0] + i);
    const auto b = hn::LoadU(df, columns[1] + i);
    const auto c = hn::LoadU(df, columns[2] + i);
    const auto e = hn::LoadU(df, columns[3] + i);
    const auto ab0 = hn::BitCast(d64, hn::InterleaveLower(df, a, b));  // a0 b0 a1 b1
    const auto ce0 = hn::BitCast(d64, hn::InterleaveLower(df, c, e));  // c0 e0 c1 e1
    const auto ab2 = hn::BitCast(d64, hn::InterleaveUpper(df, a, b));  // a2 b2 a3 b3
    const auto ce2 = hn::BitCast(d64, hn::InterleaveUpper(df, c, e));  // c2 e2 c3 e3
    rows[0] = hn::BitCast(df, hn::InterleaveLower(d64, ab0, ce0));
    rows[1] = hn::BitCast(df, hn::InterleaveUpper(d64, ab0, ce0));
    rows[2] = hn::BitCast(df, hn::InterleaveLower(d64, ab2, ce2));
    rows[3] = hn::BitCast(df, hn::InterleaveUpper(d64, ab2, ce2));
  } else {
    // Eight loads along the columns (eight floats, two blocks of four), transposed within the
    // blocks as above, then the blocks' halves joined into rows.
    hn::Vec<FloatTag> column[8];
    for (std::size_t c = 0; c < 8; ++c) column[c] = hn::LoadU(df, columns[c] + i);
    // Per block of four rows: quads[h][r] holds row r (and r + 4 in the upper block) of
    // columns 4h..4h+3.
    hn::Vec<FloatTag> quads[2][4];
    for (std::size_t h = 0; h < 2; ++h) {
      const auto* c = column + 4 * h;
      const auto ab0 = hn::BitCast(d64, hn::InterleaveLower(df, c[0], c[1]));  // rows 0 1 | 4 5
      const auto ce0 = hn::BitCast(d64, hn::InterleaveLower(df, c[2], c[3]));
      const auto ab2 = hn::BitCast(d64, hn::InterleaveUpper(df, c[0], c[1]));  // rows 2 3 | 6 7
      const auto ce2 = hn::BitCast(d64, hn::InterleaveUpper(df, c[2], c[3]));
      quads[h][0] = hn::BitCast(df, hn::InterleaveLower(d64, ab0, ce0));
      quads[h][1] = hn::BitCast(df, hn::InterleaveUpper(d64, ab0, ce0));
      quads[h][2] = hn::BitCast(df, hn::InterleaveLower(d64, ab2, ce2));
      quads[h][3] = hn::BitCast(df, hn::InterleaveUpper(d64, ab2, ce2));
    }
    for (std::size_t r = 0; r < 4; ++r) {
      rows[r] = hn::ConcatLowerLower(df, quads[1][r], quads[0][r]);
      rows[r + 4] = hn::ConcatUpperUpper(df, quads[1][r], quads[0][r]);
    }
  }
}
#endif

// Row i of the lanes' columns, one entry at a time.
HWY_INLINE hn::Vec<FloatTag> GatheredRow(const float* const* columns, std::size_t i) {
  const FloatTag df;
  HWY_ALIGN float row[hn::MaxLanes(DoubleTag())];
  for (std::size_t lane = 0; lane < hn::Lanes(df); ++lane) row[lane] = columns[lane][i];
  return hn::Load(df, row);
}

template <bool Square, bool InRange, std::size_t V>
std::size_t ChainVectors(const float* u, std::size_t rows, const ChainVector* vectors) {
  const FloatTag df;
  hn::Vec<FloatTag> sums[V];
  for (std::size_t v = 0; v < V; ++v) sums[v] = hn::Zero(df);
  std::size_t recomputed = 0;
  std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  constexpr std::size_t R = hn::MaxLanes(DoubleTag());
  if constexpr (R == 4 || R == 8) {
    // R rows at a time: R loads along each column, transposed into R rows of lanes.
    for (; i + R <= rows; i += R) {
      hn::Vec<FloatTag> byRow[R][V];
      hn::Vec<FloatTag> uByRow[R][V];
      for (std::size_t v = 0; v < V; ++v) {
        hn::Vec<FloatTag> column[R];
        TransposedRows<R>(vectors[v].columns, i, column);
        for (std::size_t r = 0; r < R; ++r) byRow[r][v] = column[r];
        for (std::size_t r = 0; r < R; ++r) uByRow[r][v] = hn::Set(df, Square ? 0.0f : u[i + r]);
      }
      // Unrolled, so that every sums[v] is a register: a loop over the rows would keep the
      // running sums in memory (the rare row's call takes them from there), and every term of
      // every chain would wait on a store and a load.
#pragma GCC unroll 8
      for (std::size_t r = 0; r < R; ++r) {
        ChainStep<Square, InRange, V>(uByRow[r], byRow[r], sums, vectors, recomputed);
      }
    }
  }
#endif
  // The rows left over (all rows where vectors are neither four nor eight lanes wide), one entry
  // at a time.
  for (; i < rows; ++i) {
    hn::Vec<FloatTag> entries[V];
    hn::Vec<FloatTag> us[V];
    for (std::size_t v = 0; v < V; ++v) {
      entries[v] = GatheredRow(vectors[v].columns, i);
      us[v] = hn::Set(df, Square ? 0.0f : u[i]);
    }
    ChainStep<Square, InRange, V>(us, entries, sums, vectors, recomputed);
  }
  for (std::size_t v = 0; v < V; ++v) {
    HWY_ALIGN float result[hn::MaxLanes(DoubleTag())];
    hn::Store(sums[v], df, result);
    for (std::size_t lane = 0; lane < vectors[v].count; ++lane) *vectors[v].outs[lane] = result[lane];
  }
  return recomputed;
}

template <bool Square, bool InRange>
std::size_t RunChains(const float* u, std::size_t rows, const ChainVector* vectors, std::size_t n) {
  switch (n) {
    case 1: return ChainVectors<Square, InRange, 1>(u, rows, vectors);
    case 2: return ChainVectors<Square, InRange, 2>(u, rows, vectors);
    case 3: return ChainVectors<Square, InRange, 3>(u, rows, vectors);
    default: return ChainVectors<Square, InRange, 4>(u, rows, vectors);
  }
}

// The smallest nonzero and the largest magnitude among floats (as bit patterns; a NaN counts as
// larger than infinity), gathered over any number of runs of floats in vector lanes and reduced
// across the lanes once. With no nonzero value the smallest stays 0xFFFFFFFF.
class MagnitudeScan {
 public:
  MagnitudeScan() : low_(hn::Set(du_, 0xFFFFFFFFu)), high_(hn::Zero(du_)) {}
  void Add(const float* p, std::size_t n) {
    const std::size_t lanes = hn::Lanes(du_);
    if (n < lanes) {
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        __builtin_memcpy(&bits, p + i, sizeof bits);
        bits &= 0x7FFFFFFFu;
        largest_ = std::max(largest_, bits);
        smallest_ = std::min(smallest_, bits - 1u);
      }
      return;
    }
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) Take(p + i);
    // The last lanes again, overlapping the ones before: a minimum and a maximum do not mind.
    if (i < n) Take(p + n - lanes);
  }
  void Into(std::uint32_t& smallest, std::uint32_t& largest) const {
    const std::uint32_t low = hn::GetLane(hn::MinOfLanes(du_, low_));
    const std::uint32_t high = hn::GetLane(hn::MaxOfLanes(du_, high_));
    smallest = std::min(smallest, std::min(smallest_, low));
    largest = std::max(largest, std::max(largest_, high));
  }

 private:
  void Take(const float* p) {
    const auto bits = hn::And(hn::LoadU(du_, reinterpret_cast<const std::uint32_t*>(p)), hn::Set(du_, 0x7FFFFFFFu));
    high_ = hn::Max(high_, bits);
    low_ = hn::Min(low_, hn::Sub(bits, hn::Set(du_, 1u)));  // zero wraps to the top
  }

  hn::ScalableTag<std::uint32_t> du_;
  hn::Vec<hn::ScalableTag<std::uint32_t>> low_;
  hn::Vec<hn::ScalableTag<std::uint32_t>> high_;
  std::uint32_t smallest_ = 0xFFFFFFFFu;
  std::uint32_t largest_ = 0;
};

void MagnitudeRange(const float* p, std::size_t n, std::uint32_t& smallest, std::uint32_t& largest) {
  MagnitudeScan scan;
  scan.Add(p, n);
  scan.Into(smallest, largest);
}

float FromBits(std::uint32_t bits) {
  float value;
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

// What a scan of the columns found, with the magnitudes of the `n` entries of u (for squares,
// the columns' own).
simd::Magnitudes Found(const MagnitudeScan& columns, const float* u, std::size_t n, bool square) {
  simd::Magnitudes m;
  columns.Into(m.xLow, m.xHigh);
  m.uLow = m.xLow;
  m.uHigh = m.xHigh;
  if (!square) {
    m.uLow = 0xFFFFFFFFu;
    m.uHigh = 0;
    MagnitudeRange(u, n, m.uLow, m.uHigh);
  }
  m.known = true;
  return m;
}

// The magnitudes of the entries of u (the columns themselves, for squares) and of the columns; unknown for more than 2^24 entries. A scan pays even
// beyond the caches: a fit of 20,000 observations at order 10 (440,000 entries at its first
// step) takes a fifth less time with the cheaper tests it allows.
simd::Magnitudes ScanMagnitudes(const float* u, bool square, std::size_t rows,
                                const simd::ColumnGroup* groups, std::size_t groupCount) {
  if (rows >= (std::size_t{1} << 24)) return {};
  std::size_t entries = 0;
  for (std::size_t g = 0; g < groupCount; ++g) entries += groups[g].count * rows;
  if (entries > (std::size_t{1} << 24)) return {};
  MagnitudeScan columns;
  for (std::size_t g = 0; g < groupCount; ++g) {
    for (std::size_t c = 0; c < groups[g].count; ++c) columns.Add(groups[g].first + c * groups[g].leadingDimension, rows);
  }
  return Found(columns, u, rows, square);
}

// Whether every running sum of the chains stays in the normal float range or at zero. Every
// product of an entry of u (or of the columns, for squares) and an entry of the columns is a
// multiple of g = ulp(smallest u) x ulp(smallest x), and so is every rounded running sum; with
// smallest u x smallest x >= 2^-78, g > 2^-78 x 2^-48 = 2^-126. And no sum exceeds
// rows x largest u x largest x, times (1 + 2^-24)^rows for the roundings, which stays below
// 2^127 when twice the first factor does (for fewer than 2^24 rows).
bool ChainsStayInRange(const simd::Magnitudes& m, std::size_t rows) {
  if (!m.known) return false;
  if (m.xHigh >= 0x7F800000u || m.uHigh >= 0x7F800000u) return false;  // infinity or NaN
  if (m.xLow == 0xFFFFFFFFu || m.uLow == 0xFFFFFFFFu) return true;      // all products are zero
  const double smallest = static_cast<double>(FromBits(m.uLow + 1)) * static_cast<double>(FromBits(m.xLow + 1));
  const double largest = static_cast<double>(FromBits(m.uHigh)) * static_cast<double>(FromBits(m.xHigh));
  return smallest >= 0x1p-78 && 2.0 * static_cast<double>(rows) * largest < 0x1p127;
}

// Packs the columns of all groups into vectors of lanes and runs them kMaxVectors at a time.
template <bool Square>
std::size_t Chains(const float* u, std::size_t rows, const simd::ColumnGroup* groups,
                   std::size_t groupCount, simd::Magnitudes* found) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  ChainVector vectors[kMaxVectors];
  std::size_t n = 0;
  std::size_t lane = 0;
  std::size_t recomputed = 0;
  const simd::Magnitudes magnitudes = ScanMagnitudes(u, Square, rows, groups, groupCount);
  if (found != nullptr) *found = magnitudes;
  const bool inRange = ChainsStayInRange(magnitudes, rows);
  const auto run = [&] {
    recomputed += inRange ? RunChains<Square, true>(u, rows, vectors, n) : RunChains<Square, false>(u, rows, vectors, n);
    n = 0;
  };
  for (std::size_t g = 0; g < groupCount; ++g) {
    for (std::size_t c = 0; c < groups[g].count; ++c) {
      vectors[n].columns[lane] = groups[g].first + c * groups[g].leadingDimension;
      vectors[n].outs[lane] = groups[g].out + c;
      if (++lane == lanes) {
        vectors[n].count = lanes;
        lane = 0;
        if (++n == kMaxVectors) run();
      }
    }
  }
  if (lane > 0) {
    vectors[n].count = lane;
    for (; lane < lanes; ++lane) {
      vectors[n].columns[lane] = vectors[n].columns[0];
    }
    ++n;
  }
  if (n > 0) run();
  return recomputed;
}

}  // namespace

std::size_t SumsOfSquares(std::size_t rows, const simd::ColumnGroup* groups, std::size_t groupCount) {
  return Chains<true>(nullptr, rows, groups, groupCount, nullptr);
}

std::size_t DotProducts(const float* u, std::size_t rows, const simd::ColumnGroup* groups,
                        std::size_t groupCount, simd::Magnitudes* found) {
  return Chains<false>(u, rows, groups, groupCount, found);
}

namespace {

#if HWY_NATIVE_FMA
// s + v^2 rounded once, as a scalar fused multiply-add: through a one-lane vector the running
// sum would also wait on a broadcast at every term.
HWY_INLINE float FusedPlusSquare(float s, float v) { return __builtin_fmaf(v, v, s); }
#endif

// s + v^2 for one running float sum; as in the chains, where double decides, the fused float
// multiply-add gives the value and the running sum waits on nothing else.
HWY_INLINE float SquareStep(float s, float v, std::size_t& recomputed) {
  const double d = static_cast<double>(s) + static_cast<double>(v) * static_cast<double>(v);
#if HWY_NATIVE_FMA
  const float fused = FusedPlusSquare(s, v);
#else
  const float fused = static_cast<float>(d);
#endif
  if (HWY_LIKELY(DecidedInDouble(d))) return fused;
  ++recomputed;
  return solver_kernels::reference::plusProduct(s, v, v);
}

// x - u t for one value.
HWY_INLINE float MinusProductStep(float x, float u, float t, std::size_t& recomputed) {
  const double d = static_cast<double>(x) - static_cast<double>(u) * static_cast<double>(t);
  if (HWY_LIKELY(DecidedInDouble(d))) return static_cast<float>(d);
  ++recomputed;
  return solver_kernels::reference::minusProduct(x, u, t);
}

}  // namespace

// The cheaper test of one double, as Suspect: exactly on a float midpoint, or outside the normal
// float range and not zero. The values that fail it take the full test.
HWY_INLINE bool SuspectValue(double d) {
  std::int64_t bits;
  __builtin_memcpy(&bits, &d, sizeof bits);
  const std::int64_t magnitude = bits & kMagnitudeMask;
  const bool outside = magnitude < (kSmallestNormalFloatExponent << 52) || magnitude > kLargestNormalFloatBits;
  return (bits & kLowBitsMask) == kMidpointBits || (outside && magnitude != 0);
}

// A block of rows of the column update is this many vectors long: the work of one column per
// block outweighs the loop's own, and each column is read in runs of several cache lines, which
// the prefetchers follow across the twenty-odd columns of a large fit (with four vectors a fit of
// 20,000 observations at order 10 took 6% longer). The rows left over go by single vectors.
constexpr std::size_t kUpdateVectors = 8;

// Where the update of the blocks of rows stands: the block from `row`, whose columns before
// (`group`, `column`) are updated, and the running sum of squares of the norm column before it.
// `group` = groupCount: every column of the block is updated, its rows of the sum are not.
struct UpdatePosition {
  std::size_t row;
  std::size_t group;
  std::size_t column;
  float sum;
};

// The blocks of rows (vectors along the rows) while the cheaper tests decide every value, with
// the running sum of squares of the norm column advanced behind each block, so that the chain's
// latency overlaps the updates of the other columns. Starts at `position` (possibly within a
// block) and stops at the first column of a block with a value that fails its test, before
// storing it, or at a block whose rows of the sum have a value that fails; nothing here calls
// out, so the running sum stays in a register. With
// InRange the caller has shown that no updated value leaves the normal float range (or zero), so
// only the midpoints need the test; the sum of squares always takes the full one.
template <bool InRange, std::size_t Vectors>
HWY_NOINLINE void UpdateDecidedBlocks(const float* u, std::size_t rows, const simd::UpdateGroup* groups,
                                      std::size_t groupCount, const float* normColumn,
                                      UpdatePosition& position) {
  const DoubleTag dd;
  const FloatTag df;
  const std::size_t lanes = hn::Lanes(dd);
  const std::size_t block = lanes * Vectors;
  float s = position.sum;
  std::size_t i = position.row;
  std::size_t firstGroup = position.group;
  std::size_t firstColumn = position.column;
  for (; i + block <= rows; i += block, firstGroup = 0, firstColumn = 0) {
    hn::Vec<DoubleTag> uv[Vectors];
    hn::Vec<FloatTag> uf[Vectors];
    for (std::size_t v = 0; v < Vectors; ++v) {
      uf[v] = hn::LoadU(df, u + i + v * lanes);
      uv[v] = hn::PromoteTo(dd, uf[v]);
    }
    for (std::size_t g = firstGroup; g < groupCount; ++g) {
      for (std::size_t c = g == firstGroup ? firstColumn : 0; c < groups[g].count; ++c) {
        float* x = groups[g].first + c * groups[g].leadingDimension + i;
        const float scale = groups[g].scales[c];
        const auto t = hn::Set(dd, static_cast<double>(scale));
        hn::Vec<DoubleTag> next[Vectors];
        hn::Vec<FloatTag> rounded[Vectors];
        auto suspect = hn::FirstN(dd, 0);
        for (std::size_t v = 0; v < Vectors; ++v) {
          const auto entries = hn::LoadU(df, x + v * lanes);
          next[v] = hn::NegMulAdd(uv[v], t, hn::PromoteTo(dd, entries));
          rounded[v] = RoundedMinusProduct(entries, uf[v], scale, next[v]);
          suspect = hn::Or(suspect, InRange ? OnMidpoint(next[v]) : Suspect(next[v]));
        }
        if (HWY_UNLIKELY(!hn::AllFalse(dd, suspect))) {
          position = {i, g, c, s};
          return;
        }
        for (std::size_t v = 0; v < Vectors; ++v) hn::StoreU(rounded[v], df, x + v * lanes);
      }
    }
    if (normColumn != nullptr) {
      const float before = s;
#if HWY_NATIVE_FMA
      // Where double decides, the fused float multiply-add gives the value, and the running sum
      // waits on nothing else (see RoundedPlusProduct). The running sums before each term are
      // kept, so that the doubles s + v^2 of the whole block are formed and tested in vector
      // lanes after the chain, off its path.
      HWY_ALIGN float previous[hn::MaxLanes(DoubleTag()) * Vectors];
      for (std::size_t j = 0; j < block; ++j) {
        const float v = normColumn[i + j];
        previous[j] = s;
        s = FusedPlusSquare(s, v);
      }
      auto suspect = hn::FirstN(dd, 0);
      for (std::size_t v = 0; v < Vectors; ++v) {
        const auto x = hn::PromoteTo(dd, hn::LoadU(df, normColumn + i + v * lanes));
        suspect = hn::Or(suspect, Suspect(hn::MulAdd(x, x, hn::PromoteTo(dd, hn::Load(df, previous + v * lanes)))));
      }
      const bool anySuspect = !hn::AllFalse(dd, suspect);
#else
      bool anySuspect = false;
      for (std::size_t j = 0; j < block; ++j) {
        const float v = normColumn[i + j];
        const double d = static_cast<double>(s) + static_cast<double>(v) * static_cast<double>(v);
        anySuspect |= SuspectValue(d);
        s = static_cast<float>(d);
      }
#endif
      if (HWY_UNLIKELY(anySuspect)) {
        position = {i, groupCount, 0, before};
        return;
      }
    }
  }
  position = {i, 0, 0, s};
}

// One value at a time with the full test: the column of the block at `position`, after which the
// vectors take the block's next column; or, where every column of the block is updated, its rows
// of the running sum of squares.
template <std::size_t Vectors>
HWY_NOINLINE void UpdateBlockValueByValue(const float* u, const simd::UpdateGroup* groups,
                                          std::size_t groupCount, const float* normColumn,
                                          UpdatePosition& position, std::size_t& recomputed) {
  const std::size_t block = hn::Lanes(DoubleTag()) * Vectors;
  const std::size_t i = position.row;
  if (position.group < groupCount) {
    const simd::UpdateGroup& group = groups[position.group];
    float* x = group.first + position.column * group.leadingDimension + i;
    const float t = group.scales[position.column];
    for (std::size_t j = 0; j < block; ++j) x[j] = MinusProductStep(x[j], u[i + j], t, recomputed);
    const bool lastOfGroup = position.column + 1 == group.count;
    position = {i, lastOfGroup ? position.group + 1 : position.group, lastOfGroup ? 0 : position.column + 1,
                position.sum};
    return;
  }
  float s = position.sum;
  if (normColumn != nullptr) {
    for (std::size_t j = 0; j < block; ++j) s = SquareStep(s, normColumn[i + j], recomputed);
  }
  position = {i + block, 0, 0, s};
}

// Whether every value x - u t of the update stays in the normal float range or at zero, given
// the magnitudes of u and of the columns (`known`, from the scan of the scales' pass over the same
// rows or more) and the scales t. Every entry x of the columns is a multiple of ulp(smallest x),
// and every product u t of ulp(smallest u) x ulp(smallest t), so every exact value is a multiple
// of the smaller of the two, and a nonzero one (and its double) is at least that large: at least
// 2^-126 when smallest x >= 2^-103 and smallest u x smallest t >= 2^-78 (ulp(v) > v 2^-24). And
// |x - u t| stays below 2^127 when largest x and largest u x largest t stay below 2^126.
bool UpdateStaysInRange(const simd::Magnitudes& known, const simd::UpdateGroup* groups,
                        std::size_t groupCount) {
  if (!known.known) return false;
  std::uint32_t tLow = 0xFFFFFFFFu, tHigh = 0;
  for (std::size_t g = 0; g < groupCount; ++g) MagnitudeRange(groups[g].scales, groups[g].count, tLow, tHigh);
  if (known.xHigh >= 0x7F800000u || known.uHigh >= 0x7F800000u || tHigh >= 0x7F800000u) return false;
  if (known.xLow != 0xFFFFFFFFu && FromBits(known.xLow + 1) < 0x1p-103f) return false;
  if (FromBits(known.xHigh) >= 0x1p126f) return false;
  if (known.uLow == 0xFFFFFFFFu || tLow == 0xFFFFFFFFu) return true;  // all products are zero
  const double smallest = static_cast<double>(FromBits(known.uLow + 1)) * static_cast<double>(FromBits(tLow + 1));
  const double largest = static_cast<double>(FromBits(known.uHigh)) * static_cast<double>(FromBits(tHigh));
  return smallest >= 0x1p-78 && largest < 0x1p126;
}

// The blocks of `Vectors` vectors of rows from `position` (at the start of a block), as many as
// fit; `position` is left at the first row after them.
template <std::size_t Vectors>
void UpdateInBlocks(const float* u, std::size_t rows, const simd::UpdateGroup* groups, std::size_t groupCount,
                    const float* normColumn, bool inRange, UpdatePosition& position, std::size_t& recomputed) {
  const std::size_t block = hn::Lanes(DoubleTag()) * Vectors;
  while (position.row + block <= rows) {
    if (inRange) {
      UpdateDecidedBlocks<true, Vectors>(u, rows, groups, groupCount, normColumn, position);
    } else {
      UpdateDecidedBlocks<false, Vectors>(u, rows, groups, groupCount, normColumn, position);
    }
    if (position.row + block > rows) break;
    UpdateBlockValueByValue<Vectors>(u, groups, groupCount, normColumn, position, recomputed);
  }
}

// The update of every column of the groups, with the sum of squares of the norm column's
// updated entries.
std::size_t UpdateColumns(const float* u, std::size_t rows, const simd::UpdateGroup* groups,
                          std::size_t groupCount, const float* normColumn, float* norm,
                          const simd::Magnitudes* known) {
  const bool inRange = known != nullptr && UpdateStaysInRange(*known, groups, groupCount);
  std::size_t recomputed = 0;
  UpdatePosition position{0, 0, 0, 0.0f};
  UpdateInBlocks<kUpdateVectors>(u, rows, groups, groupCount, normColumn, inRange, position, recomputed);
  UpdateInBlocks<1>(u, rows, groups, groupCount, normColumn, inRange, position, recomputed);
  float s = position.sum;
  for (std::size_t i = position.row; i < rows; ++i) {
    for (std::size_t g = 0; g < groupCount; ++g) {
      for (std::size_t c = 0; c < groups[g].count; ++c) {
        float* x = groups[g].first + c * groups[g].leadingDimension + i;
        *x = MinusProductStep(*x, u[i], groups[g].scales[c], recomputed);
      }
    }
    if (normColumn != nullptr) s = SquareStep(s, normColumn[i], recomputed);
  }
  if (norm != nullptr) *norm = s;
  return recomputed;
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

// a(i) = a(i) / b(i) in double lanes.
HWY_NOINLINE std::size_t QuotientsInDouble(float* a, const float* b, std::size_t n) {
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

// a(i) = a(i) / b(i). The quotient of two floats is never a float midpoint, nor within half an
// extended ulp of one, while it lies in the normal float range (a midpoint needs 25 significant
// bits, and a quotient of 24-bit significands that is not one stays at least 2^-49 of its value
// away from one): there the float division, one rounding of the exact quotient, gives the
// reference bits. A vector with a result at or below the smallest normal float, infinite or not a
// number goes through the double lanes.
std::size_t Quotients(float* a, const float* b, std::size_t n) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  const auto magnitude = hn::Set(di, 0x7FFFFFFF);
  const auto smallestNormal = hn::Set(di, 0x00800000);
  const auto infinity = hn::Set(di, 0x7F800000);
  std::size_t recomputed = 0;
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto q = hn::Div(hn::LoadU(df, a + i), hn::LoadU(df, b + i));
    const auto bits = hn::And(hn::BitCast(di, q), magnitude);
    const auto outside = hn::Or(hn::Not(hn::Gt(bits, smallestNormal)), hn::Not(hn::Lt(bits, infinity)));
    if (HWY_LIKELY(hn::AllFalse(di, outside))) {
      hn::StoreU(q, df, a + i);
    } else {
      recomputed += QuotientsInDouble(a + i, b + i, lanes);
    }
  }
  return recomputed + QuotientsInDouble(a + i, b + i, n - i);
}

// --- Tables of several systems interleaved: entry (row i, system s) of a column at
// column[i x lanes + s], one system a lane, so that a row of a column across the systems is one
// vector and no pass transposes. ---

namespace {

// Rows i..i+R-1 of R columns (R the lanes) into R interleaved rows (row r at rows + r x R), or
// back: an R x R transposition either way.
void TransposeBlock(const float* const* in, std::size_t offset, float* const* out) {
#if HWY_TARGET != HWY_SCALAR
  constexpr std::size_t R = hn::MaxLanes(DoubleTag());
  if constexpr (R == 4 || R == 8) {
    const FloatTag df;
    hn::Vec<FloatTag> rows[R];
    TransposedRows<R>(in, offset, rows);
    for (std::size_t r = 0; r < R; ++r) hn::StoreU(rows[r], df, out[r]);
    return;
  }
#endif
  const std::size_t lanes = hn::Lanes(DoubleTag());
  for (std::size_t r = 0; r < lanes; ++r) {
    for (std::size_t c = 0; c < lanes; ++c) out[r][c] = in[c][offset + r];
  }
}

// The magnitudes of `count` interleaved columns of `rows` rows (and of u, for products).
simd::Magnitudes InterleavedMagnitudes(const float* u, std::size_t rows, const float* first, std::size_t stride,
                                       std::size_t count, bool square) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  if (rows >= (std::size_t{1} << 24) / lanes || count * rows * lanes > (std::size_t{1} << 24)) return {};
  MagnitudeScan columns;
  for (std::size_t c = 0; c < count; ++c) columns.Add(first + c * stride, rows * lanes);
  return Found(columns, u, rows * lanes, square);
}

// V interleaved columns' chains over the rows, each lane a system's own running sum.
template <bool Square, bool InRange, std::size_t V>
std::size_t InterleavedChainVectors(const float* u, std::size_t rows, const float* const* columns, float* out,
                                    const ChainVector* lanesInUse) {
  const FloatTag df;
  constexpr std::size_t kLanes = hn::MaxLanes(DoubleTag());
  const std::size_t lanes = hn::Lanes(df);
  hn::Vec<FloatTag> sums[V];
  for (std::size_t v = 0; v < V; ++v) sums[v] = hn::Zero(df);
  std::size_t recomputed = 0;
  std::size_t i = 0;
  // Eight rows at a time, unrolled, so that the running sums stay in registers (see ChainVectors).
  for (; i + 8 <= rows; i += 8) {
#pragma GCC unroll 8
    for (std::size_t r = 0; r < 8; ++r) {
      hn::Vec<FloatTag> entries[V];
      hn::Vec<FloatTag> us[V];
      const auto factor = Square ? hn::Zero(df) : hn::LoadU(df, u + (i + r) * lanes);
      for (std::size_t v = 0; v < V; ++v) {
        entries[v] = hn::LoadU(df, columns[v] + (i + r) * lanes);
        us[v] = factor;
      }
      ChainStep<Square, InRange, V>(us, entries, sums, lanesInUse, recomputed);
    }
  }
  for (; i < rows; ++i) {
    hn::Vec<FloatTag> entries[V];
    hn::Vec<FloatTag> us[V];
    const auto factor = Square ? hn::Zero(df) : hn::LoadU(df, u + i * lanes);
    for (std::size_t v = 0; v < V; ++v) {
      entries[v] = hn::LoadU(df, columns[v] + i * lanes);
      us[v] = factor;
    }
    ChainStep<Square, InRange, V>(us, entries, sums, lanesInUse, recomputed);
  }
  for (std::size_t v = 0; v < V; ++v) {
    HWY_ALIGN float result[kLanes];
    hn::Store(sums[v], df, result);
    for (std::size_t lane = 0; lane < lanes; ++lane) out[v * lanes + lane] = result[lane];
  }
  return recomputed;
}

template <bool Square, bool InRange>
std::size_t InterleavedChainsInRange(const float* u, std::size_t rows, const float* first, std::size_t stride,
                                     std::size_t count, float* out, std::size_t systems) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  ChainVector inUse[kMaxVectors];
  for (ChainVector& v : inUse) v.count = systems;
  std::size_t recomputed = 0;
  for (std::size_t c = 0; c < count; c += kMaxVectors) {
    const float* columns[kMaxVectors];
    const std::size_t n = std::min(kMaxVectors, count - c);
    for (std::size_t v = 0; v < n; ++v) columns[v] = first + (c + v) * stride;
    float* const to = out + c * lanes;
    switch (n) {
      case 1: recomputed += InterleavedChainVectors<Square, InRange, 1>(u, rows, columns, to, inUse); break;
      case 2: recomputed += InterleavedChainVectors<Square, InRange, 2>(u, rows, columns, to, inUse); break;
      case 3: recomputed += InterleavedChainVectors<Square, InRange, 3>(u, rows, columns, to, inUse); break;
      default: recomputed += InterleavedChainVectors<Square, InRange, 4>(u, rows, columns, to, inUse); break;
    }
  }
  return recomputed;
}

template <bool Square>
std::size_t InterleavedChains(const float* u, std::size_t rows, const float* first, std::size_t stride,
                              std::size_t count, float* out, std::size_t systems, simd::Magnitudes* found) {
  const simd::Magnitudes magnitudes = InterleavedMagnitudes(u, rows, first, stride, count, Square);
  if (found != nullptr) *found = magnitudes;
  return ChainsStayInRange(magnitudes, rows)
             ? InterleavedChainsInRange<Square, true>(u, rows, first, stride, count, out, systems)
             : InterleavedChainsInRange<Square, false>(u, rows, first, stride, count, out, systems);
}

// Entries j..j+n-1 of an interleaved column updated one by one with the full test; the lanes
// past the systems hold zeros, which double always decides.
HWY_NOINLINE void InterleavedUpdateValueByValue(const float* u, float* x, std::size_t j, std::size_t n,
                                                const float* scales, std::size_t& recomputed) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  for (std::size_t e = j; e < j + n; ++e) x[e] = MinusProductStep(x[e], u[e], scales[e % lanes], recomputed);
}

// x - u t, each lane with its own t: blocks of kRows rows, u held in registers across the
// columns; a block of a column with a value that fails the cheaper test goes value by value.
template <bool InRange>
void InterleavedUpdateRows(const float* u, std::size_t rows, float* first, std::size_t stride, std::size_t count,
                           const float* scales, std::size_t& recomputed) {
  const DoubleTag dd;
  const FloatTag df;
  constexpr std::size_t kRows = 4;
  const std::size_t lanes = hn::Lanes(df);
  std::size_t i = 0;
  for (; i + kRows <= rows; i += kRows) {
    hn::Vec<FloatTag> uf[kRows];
    hn::Vec<DoubleTag> ud[kRows];
    for (std::size_t r = 0; r < kRows; ++r) {
      uf[r] = hn::LoadU(df, u + (i + r) * lanes);
      ud[r] = hn::PromoteTo(dd, uf[r]);
    }
    for (std::size_t c = 0; c < count; ++c) {
      float* x = first + c * stride + i * lanes;
      const auto tf = hn::LoadU(df, scales + c * lanes);
      const auto td = hn::PromoteTo(dd, tf);
      hn::Vec<FloatTag> rounded[kRows];
      auto suspect = hn::FirstN(dd, 0);
      for (std::size_t r = 0; r < kRows; ++r) {
        const auto entries = hn::LoadU(df, x + r * lanes);
        const auto next = hn::NegMulAdd(ud[r], td, hn::PromoteTo(dd, entries));
#if HWY_NATIVE_FMA
        rounded[r] = hn::NegMulAdd(uf[r], tf, entries);
#else
        rounded[r] = hn::DemoteTo(df, next);
#endif
        suspect = hn::Or(suspect, InRange ? OnMidpoint(next) : Suspect(next));
      }
      if (HWY_LIKELY(hn::AllFalse(dd, suspect))) {
        for (std::size_t r = 0; r < kRows; ++r) hn::StoreU(rounded[r], df, x + r * lanes);
      } else {
        InterleavedUpdateValueByValue(u + i * lanes, x, 0, kRows * lanes, scales + c * lanes, recomputed);
      }
    }
  }
  if (i < rows) {
    for (std::size_t c = 0; c < count; ++c) {
      InterleavedUpdateValueByValue(u + i * lanes, first + c * stride + i * lanes, 0, (rows - i) * lanes,
                                    scales + c * lanes, recomputed);
    }
  }
}

std::size_t InterleavedUpdate(const float* u, std::size_t rows, float* first, std::size_t stride,
                              std::size_t count, const float* scales, const simd::Magnitudes* known) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  bool inRange = false;
  if (known != nullptr && count > 0) {
    const simd::UpdateGroup all{nullptr, 0, count * lanes, scales};
    inRange = UpdateStaysInRange(*known, &all, 1);
  }
  std::size_t recomputed = 0;
  if (inRange) {
    InterleavedUpdateRows<true>(u, rows, first, stride, count, scales, recomputed);
  } else {
    InterleavedUpdateRows<false>(u, rows, first, stride, count, scales, recomputed);
  }
  return recomputed;
}

}  // namespace

std::size_t InterleavedSumsOfSquares(std::size_t rows, const float* first, std::size_t stride, std::size_t count,
                                     float* out, std::size_t systems, simd::Magnitudes* found) {
  return InterleavedChains<true>(nullptr, rows, first, stride, count, out, systems, found);
}

std::size_t InterleavedProducts(const float* u, std::size_t rows, const float* first, std::size_t stride,
                                std::size_t count, float* out, std::size_t systems, simd::Magnitudes* found) {
  return InterleavedChains<false>(u, rows, first, stride, count, out, systems, found);
}

std::size_t InterleavedUpdateColumns(const float* u, std::size_t rows, float* first, std::size_t stride,
                                     std::size_t count, const float* scales, std::size_t systems,
                                     const simd::Magnitudes* known) {
  (void)systems;  // the lanes past them hold zeros, never recomputed
  return InterleavedUpdate(u, rows, first, stride, count, scales, known);
}

// Rows of two interleaved columns exchanged in the lanes where `lanes` is not zero.
void InterleavedExchange(float* a, float* b, std::size_t rows, const float* which) {
  const FloatTag df;
  const std::size_t lanes = hn::Lanes(df);
  const auto swapped = hn::Ne(hn::LoadU(df, which), hn::Zero(df));
  for (std::size_t i = 0; i < rows; ++i) {
    const auto x = hn::LoadU(df, a + i * lanes);
    const auto y = hn::LoadU(df, b + i * lanes);
    hn::StoreU(hn::IfThenElse(swapped, y, x), df, a + i * lanes);
    hn::StoreU(hn::IfThenElse(swapped, x, y), df, b + i * lanes);
  }
}

// `rows` rows of the lanes' columns (sources, one a lane) into one interleaved column, or back
// (to the lanes' columns from the interleaved one).
void Interleave(const float* const* sources, std::size_t rows, float* interleaved) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  constexpr std::size_t kLanes = hn::MaxLanes(DoubleTag());
  std::size_t i = 0;
  for (; i + lanes <= rows; i += lanes) {
    float* out[kLanes];
    for (std::size_t r = 0; r < lanes; ++r) out[r] = interleaved + (i + r) * lanes;
    TransposeBlock(sources, i, out);
  }
  for (; i < rows; ++i) {
    for (std::size_t s = 0; s < lanes; ++s) interleaved[i * lanes + s] = sources[s][i];
  }
}

void Deinterleave(const float* interleaved, std::size_t rows, float* const* targets) {
  const std::size_t lanes = hn::Lanes(DoubleTag());
  constexpr std::size_t kLanes = hn::MaxLanes(DoubleTag());
  std::size_t i = 0;
  for (; i + lanes <= rows; i += lanes) {
    const float* in[kLanes];
    float* out[kLanes];
    for (std::size_t r = 0; r < lanes; ++r) in[r] = interleaved + (i + r) * lanes;
    for (std::size_t s = 0; s < lanes; ++s) out[s] = targets[s] + i;
    TransposeBlock(in, 0, out);
  }
  for (; i < rows; ++i) {
    for (std::size_t s = 0; s < lanes; ++s) targets[s][i] = interleaved[i * lanes + s];
  }
}

// The lanes of a vector of chains.
std::size_t ChainLanes() { return hn::Lanes(DoubleTag()); }

// Which target this is, for the tests that check the dispatch.
const char* DispatchedTargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace lcfit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "fit/vector_dispatch.h"

namespace lcfit::simd {

std::size_t interleavedSumsOfSquares(std::size_t rows, const float* first, std::size_t stride, std::size_t count,
                                     float* out, std::size_t systems, Magnitudes* found) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, InterleavedSumsOfSquares)(rows, first, stride, count, out, systems, found);
}

std::size_t interleavedProducts(const float* u, std::size_t rows, const float* first, std::size_t stride,
                                std::size_t count, float* out, std::size_t systems, Magnitudes* found) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, InterleavedProducts)(u, rows, first, stride, count, out, systems, found);
}

std::size_t interleavedUpdate(const float* u, std::size_t rows, float* first, std::size_t stride,
                              std::size_t count, const float* scales, std::size_t systems,
                              const Magnitudes* known) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, InterleavedUpdateColumns)(u, rows, first, stride, count, scales, systems, known);
}

void interleave(const float* const* sources, std::size_t rows, float* interleaved) {
  LCFIT_VECTOR_DISPATCH(::lcfit, Interleave)(sources, rows, interleaved);
}

void interleavedExchange(float* a, float* b, std::size_t rows, const float* which) {
  LCFIT_VECTOR_DISPATCH(::lcfit, InterleavedExchange)(a, b, rows, which);
}

void deinterleave(const float* interleaved, std::size_t rows, float* const* targets) {
  LCFIT_VECTOR_DISPATCH(::lcfit, Deinterleave)(interleaved, rows, targets);
}

std::size_t chainLanes() { return LCFIT_VECTOR_DISPATCH(::lcfit, ChainLanes)(); }

const char* dispatchedTargetName() { return LCFIT_VECTOR_DISPATCH(::lcfit, DispatchedTargetName)(); }

std::size_t updateColumns(const float* u, std::size_t rows, const UpdateGroup* groups,
                          std::size_t groupCount, const float* normColumn, float* norm,
                          const Magnitudes* known) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, UpdateColumns)(u, rows, groups, groupCount, normColumn, norm, known);
}

std::size_t sumsOfSquares(std::size_t rows, const ColumnGroup* groups, std::size_t groupCount) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, SumsOfSquares)(rows, groups, groupCount);
}

std::size_t dotProducts(const float* u, std::size_t rows, const ColumnGroup* groups,
                        std::size_t groupCount, Magnitudes* found) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, DotProducts)(u, rows, groups, groupCount, found);
}

std::size_t subtractMultiple(float* x, const float* u, std::size_t n, float t) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, SubtractMultiple)(x, u, n, t);
}

std::size_t quotients(float* a, const float* b, std::size_t n) {
  return LCFIT_VECTOR_DISPATCH(::lcfit, Quotients)(a, b, n);
}

}  // namespace lcfit::simd
#endif  // HWY_ONCE
