// The exact fast kernels side by side with the reference path, on every vector target the
// processor has (a target it lacks is reported as skipped, with the reason): identical bits are
// required on random inputs of every scale, on structured ones (zero, tied and dependent columns,
// dyadic values that make many exact ties) and on inputs built so that the fast value alone
// would be wrong (a double landing on a float rounding boundary, a fused float that rounds the
// exact value where the reference rounds twice, results below the normal floats), in every lane
// and row position. Each of those asserts the value and how many values were recomputed.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fit/fast_path.h"
#include "fit/fit_once.h"
#include "fit/harmonic.h"
#include "fit/phase_angles.h"
#include "fit/sincos_avx2.h"
#include "fit/sincos_avx512.h"
#include "fit/solver.h"
#include "fit/solver_kernels.h"
#include "fit/solver_kernels_simd.h"
#include "fit_fixture.h"
#include "tests/case_names.h"

namespace lcfit {

void PrintTo(VectorTarget target, std::ostream* os) { *os << vectorTargetName(target); }

namespace {

namespace sk = solver_kernels;

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

::testing::AssertionResult sameBits(const std::vector<float>& fast, const std::vector<float>& reference) {
  if (fast.size() != reference.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < fast.size(); ++i) {
    if (!sameBits(fast[i], reference[i])) {
      return ::testing::AssertionFailure() << "element " << i << ": fast " << std::hexfloat << fast[i]
                                           << ", reference " << reference[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// --- Every test on every vector target. ---

const char* highwayTargetName(VectorTarget target) { return target == VectorTarget::Avx512 ? "AVX3" : "AVX2"; }

VectorTarget targetOf(VectorTarget target) { return target; }
template <typename Case>
VectorTarget targetOf(const std::tuple<VectorTarget, Case>& param) {
  return std::get<0>(param);
}

// Runs the fast kernels on the test's target, or skips the test, saying why, on a processor that
// lacks it; afterwards the widest target again.
template <typename Param>
class OnEveryTarget : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    const VectorTarget target = targetOf(this->GetParam());
    if (!vectorTargetSupported(target)) {
      GTEST_SKIP() << vectorTargetName(target) << " is not supported by this processor: its fast kernels "
                   << "are not proven here";
    }
    ASSERT_TRUE(chooseVectorTarget(target));
    chooseFastPath(true);
    ASSERT_EQ(activeVectorTarget(), target);
    ASSERT_STREQ(simd::dispatchedTargetName(), highwayTargetName(target));
  }
  void TearDown() override {
    for (const VectorTarget target : kVectorTargets) {
      if (chooseVectorTarget(target)) break;
    }
  }
};

// "AVX512" or "AVX2", then the case's name.
struct TargetAndCaseName {
  static std::string label(VectorTarget target) { return target == VectorTarget::Avx512 ? "AVX512" : "AVX2"; }
  std::string operator()(const ::testing::TestParamInfo<VectorTarget>& info) const { return label(info.param); }
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<VectorTarget, Case>>& info) const {
    return label(std::get<0>(info.param)) + "_" + ::lcfit::testing::testNameFrom(std::get<1>(info.param).name);
  }
};

template <typename Case>
class OnEveryTargetWith : public OnEveryTarget<std::tuple<VectorTarget, Case>> {
 protected:
  const Case& testCase() const { return std::get<1>(this->GetParam()); }
};

class FastKernels : public OnEveryTarget<VectorTarget> {};

INSTANTIATE_TEST_SUITE_P(Targets, FastKernels, ::testing::ValuesIn(kVectorTargets), TargetAndCaseName());

// --- Random inputs of every scale. ---

struct Scale {
  std::string name;
  std::function<float(std::mt19937&)> draw;
  bool recomputes;  // inputs of this scale must take the recomputation branch
};

void PrintTo(const Scale& s, std::ostream* os) { *os << s.name; }

float signedPowerOfTwoScaled(std::mt19937& rng, int low, int high) {
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  std::uniform_int_distribution<int> exponent(low, high);
  const float value = std::ldexp(mantissa(rng), exponent(rng));
  return rng() % 2 == 0 ? value : -value;
}

const Scale kScales[] = {
    {"moderate", [](std::mt19937& r) { return signedPowerOfTwoScaled(r, -4, 4); }, false},
    // Squares and sums reach 2^128: overflow to infinity.
    {"huge", [](std::mt19937& r) { return signedPowerOfTwoScaled(r, 58, 63); }, true},
    // Products fall below the normal floats.
    {"tiny", [](std::mt19937& r) { return signedPowerOfTwoScaled(r, -75, -60); }, true},
    {"mixed", [](std::mt19937& r) { return signedPowerOfTwoScaled(r, -70, 60); }, true},
    // Short dyadic values: exact sums and products, and many exact ties.
    {"dyadic", [](std::mt19937& r) { return static_cast<float>(static_cast<int>(r() % 8193) - 4096) / 64.0f; }, true},
    // Zeros among the values, as in the zero-point columns.
    {"sparse", [](std::mt19937& r) { return r() % 3 == 0 ? signedPowerOfTwoScaled(r, -3, 3) : 0.0f; }, false},
};

class FastKernelsAtScale : public OnEveryTargetWith<Scale> {
 protected:
  std::vector<float> draw(std::size_t n) {
    std::vector<float> v(n);
    for (float& x : v) x = testCase().draw(rng_);
    return v;
  }
  std::mt19937 rng_{20261222};
};

TEST_P(FastKernelsAtScale, GiveTheReferenceBits) {
  std::size_t recomputed = 0;
  // Lengths around the four-row steps and the lane groups, a block with a leading dimension
  // larger than the columns, and enough columns to fill several vectors.
  for (const std::size_t rows : {1u, 3u, 4u, 5u, 17u, 64u, 333u}) {
    for (const std::size_t count : {1u, 3u, 4u, 7u, 9u, 17u, 70u}) {
      const std::size_t ld = rows + 2;
      std::vector<float> columns = draw(ld * count);
      std::vector<float> u = draw(rows);
      const sk::ColumnBlock block{columns, ld, count};

      std::vector<float> fastOut(count), referenceOut(count);
      sk::fast::sumsOfSquares(columns, rows, ld, count, fastOut, recomputed);
      sk::reference::sumsOfSquares(columns, rows, ld, count, referenceOut);
      ASSERT_TRUE(sameBits(fastOut, referenceOut)) << "sums of squares " << rows << "x" << count;

      sk::fast::dotProducts(u, block, fastOut, recomputed);
      sk::reference::dotProducts(u, block, referenceOut);
      ASSERT_TRUE(sameBits(fastOut, referenceOut)) << "dot products " << rows << "x" << count;

      // The columns and a separate right-hand side, as the solver passes them.
      std::vector<float> fastColumns = columns, referenceColumns = columns;
      std::vector<float> fastRhs = draw(rows), referenceRhs = fastRhs;
      const float beta = testCase().draw(rng_);
      const sk::ColumnBlock fastBlocks[] = {{fastColumns, ld, count}, {fastRhs, rows, 1}};
      const sk::ColumnBlock referenceBlocks[] = {{referenceColumns, ld, count}, {referenceRhs, rows, 1}};
      std::vector<float> fastScales(count + 1), referenceScales(count + 1);
      sk::Magnitudes magnitudes;
      sk::fast::reflectorScales(u, beta, fastBlocks, fastScales, recomputed, &magnitudes);
      sk::reference::reflectorScales(u, beta, referenceBlocks, referenceScales);
      ASSERT_TRUE(sameBits(fastScales, referenceScales)) << "reflector scales " << rows << "x" << count;
      const std::size_t normColumn = rng_() % (count + 2);  // a column, the right-hand side or none
      const std::size_t chosen = normColumn > count ? sk::kNoColumn : normColumn;
      // The update as the solver calls it, with what the scales' pass learnt of the magnitudes.
      const float fastNorm = sk::fast::applyReflectorScales(u, fastBlocks, fastScales, chosen, recomputed, &magnitudes);
      const float referenceNorm = sk::reference::applyReflectorScales(u, referenceBlocks, referenceScales, chosen);
      ASSERT_TRUE(sameBits(fastNorm, referenceNorm)) << "norm of column " << normColumn;
      ASSERT_TRUE(sameBits(fastColumns, referenceColumns)) << "reflection " << rows << "x" << count;
      ASSERT_TRUE(sameBits(fastRhs, referenceRhs)) << "reflection of the right-hand side " << rows;

      std::vector<float> fastX = std::vector<float>(columns.begin(), columns.begin() + rows);
      std::vector<float> referenceX = fastX;
      sk::fast::subtractMultiple(fastX, u, beta, recomputed);
      sk::reference::subtractMultiple(referenceX, u, beta);
      ASSERT_TRUE(sameBits(fastX, referenceX)) << "column update " << rows;

      const std::vector<float> x = draw(count);
      const std::span<const float> row = std::span<const float>(columns).first((count - 1) * ld + 1);
      const float start = testCase().draw(rng_);
      ASSERT_TRUE(sameBits(sk::fast::minusRowProducts(start, row, ld, x, recomputed),
                           sk::reference::minusRowProducts(start, row, ld, x)))
          << "back substitution row " << count;
      ASSERT_TRUE(sameBits(sk::fast::sumOfSquares(u, recomputed), sk::reference::sumOfSquares(u)));

      std::vector<float> fastQ = u, referenceQ = u;
      const std::vector<float> divisors = draw(rows);
      sk::fast::quotients(fastQ, divisors, recomputed);
      sk::reference::quotients(referenceQ, divisors);
      ASSERT_TRUE(sameBits(fastQ, referenceQ)) << "quotients " << rows;
    }
  }
  if (testCase().recomputes) {
    EXPECT_GT(recomputed, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, FastKernelsAtScale,
                         ::testing::Combine(::testing::ValuesIn(kVectorTargets), ::testing::ValuesIn(kScales)),
                         TargetAndCaseName());

TEST_P(FastKernels, LargeKernelsSplitOverTheWorkersGiveTheReferenceBits) {
  // Above 2^20 entries the kernels split their columns over threads (when the machine has more
  // than one CPU); the norm column lies in a later part.
  std::mt19937 rng(5);
  const std::size_t rows = 70001, ld = rows + 3, count = 17;
  std::vector<float> columns(ld * count), u(rows), rhs(rows);
  for (float& x : columns) x = signedPowerOfTwoScaled(rng, -3, 3);
  for (float& x : u) x = signedPowerOfTwoScaled(rng, -3, 3);
  for (float& x : rhs) x = signedPowerOfTwoScaled(rng, -3, 3);
  std::vector<float> fastOut(count), referenceOut(count);
  std::size_t recomputed = 0;
  sk::fast::sumsOfSquares(columns, rows, ld, count, fastOut, recomputed);
  sk::reference::sumsOfSquares(columns, rows, ld, count, referenceOut);
  ASSERT_TRUE(sameBits(fastOut, referenceOut));

  std::vector<float> fastColumns = columns, referenceColumns = columns, fastRhs = rhs, referenceRhs = rhs;
  const sk::ColumnBlock fastBlocks[] = {{fastColumns, ld, count}, {fastRhs, rows, 1}};
  const sk::ColumnBlock referenceBlocks[] = {{referenceColumns, ld, count}, {referenceRhs, rows, 1}};
  std::vector<float> fastScales(count + 1), referenceScales(count + 1);
  sk::fast::reflectorScales(u, 0x1.5p-18f, fastBlocks, fastScales, recomputed);
  sk::reference::reflectorScales(u, 0x1.5p-18f, referenceBlocks, referenceScales);
  ASSERT_TRUE(sameBits(fastScales, referenceScales));
  const float fastNorm = sk::fast::applyReflectorScales(u, fastBlocks, fastScales, 13, recomputed);
  const float referenceNorm = sk::reference::applyReflectorScales(u, referenceBlocks, referenceScales, 13);
  EXPECT_TRUE(sameBits(fastNorm, referenceNorm));
  EXPECT_TRUE(sameBits(fastColumns, referenceColumns));
  EXPECT_TRUE(sameBits(fastRhs, referenceRhs));
}

// --- Values built to land on a float rounding boundary in double. ---

// A chain of two terms, s = u0 x0 and then s + u1 x1, placed at `row` of column `column` of a
// block (every other entry 0), so that it runs in the row steps or in the rows after them and in
// any lane of any vector. `recomputed` is how many values double cannot decide. The cases with
// u = x are also sums of squares.
struct ChainCase {
  std::string name;
  float u0, x0, u1, x1;
  float expected;  // worked out in the comment of each case
  std::size_t recomputed;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

const ChainCase kChainCases[] = {
    // 1 + 2^-23, then + (1 - 2^-18)(1 + 2^-18) 2^-24 = 2^-24 - 2^-60: the exact sum lies below the
    // midpoint 1 + 2^-23 + 2^-24, so 1 + 2^-23; in double it lands on the midpoint.
    {"below_midpoint_rounds_onto_it", 1.0f, 0x1.000002p0f, 0x1.ffff8p-1f, 0x1.00004p-24f, 0x1.000002p0f, 1},
    // The same above it: (1 + 2^-18)(1 + 2^-18) 2^-24 = 2^-24 + 2^-41 + 2^-60 is exact in
    // double, off the midpoint: 1 + 2^-22, decided.
    {"above_midpoint_decided", 1.0f, 0x1.000002p0f, 0x1.00004p0f, 0x1.00004p-24f, 0x1.000004p0f, 0},
    // One double ulp below the midpoint, exact in double: (1 + 2^-14)(1 - 2^-14) 2^-24 =
    // 2^-24 - 2^-52, so 1 + 2^-23, decided.
    {"one_double_ulp_below", 1.0f, 0x1.000002p0f, 0x1.0004p0f, 0x1.fff8p-25f, 0x1.000002p0f, 0},
    // Exactly on the midpoint: a tie in both formats, to the even 1 + 2^-22; double cannot
    // tell an exact tie from a rounded one, so it is recomputed.
    {"exact_midpoint", 1.0f, 0x1.000002p0f, 1.0f, 0x1p-24f, 0x1.000004p0f, 1},
    // 2^-38 + 4097^2 = 16785409 + 2^-38: above the midpoint 16785409 of the floats 16785408 and
    // 16785410 (exact in extended), so 16785410; double drops the 2^-38 onto the midpoint. (The
    // fused float is right here without the recomputation; the next case is the one where it is
    // not.)
    {"square_above_midpoint", 0x1p-19f, 0x1p-19f, 4097.0f, 4097.0f, 16785410.0f, 1},
    // The column [2^-21, 4097]: 2^-42 + 16785409 lies above the midpoint by less than half an
    // extended ulp (2^-40), so the reference lands on it and ties to the even 16785408, where a
    // single rounding of the exact sum (the fused float) gives 16785410. Double lands on the
    // midpoint: recomputed.
    {"square_extended_rounds_onto_midpoint", 0x1p-21f, 0x1p-21f, 4097.0f, 4097.0f, 16785408.0f, 1},
    // 2^-28 is one double ulp at 2^24: exact in double, decided, 16785410.
    {"square_one_double_ulp_above", 0x1p-14f, 0x1p-14f, 4097.0f, 4097.0f, 16785410.0f, 0},
    // Below the normal floats: 2^-70 x (1 + 2^-23) 2^-70 = 2^-140 + 2^-163 is no float and
    // rounds to 2^-140 (recomputed); 2^-140 + 2^-140 = 2^-139 is one (decided), and so are the
    // running sums of the rows of zeros after it.
    {"subnormal_results", 0x1p-70f, 0x1.000002p-70f, 0x1p-70f, 0x1p-70f, 0x1p-139f, 1},
    // Below the normal floats: s = 0x1.2bffdcp-127 (an odd multiple of the step 2^-149), plus a
    // product just below half a step, by less than half an extended ulp at s (2^-191): the
    // reference lands on the midpoint and ties to the even 0x1.2bffep-127, and so does double; a
    // single rounding (the fused float) keeps s. Recomputed as lying outside the normal range (the
    // first term, s itself, is a float: decided).
    {"subnormal_extended_rounds_onto_midpoint", 1.0f, 0x1.2bffdcp-127f, 0x1.e7d0d4p-83f, 0x1.0cb10ep-68f,
     0x1.2bffep-127f, 1},
    // s + (1 - 2^-18)(1 + 2^-18) 2^-150 = s + 2^-150 - 2^-186: below the midpoint by more than half
    // an extended ulp and less than half a double ulp (2^-180): the reference and the fused float
    // keep s; double lands on the midpoint and would tie to 0x1.2bffep-127. Recomputed.
    {"subnormal_double_rounds_onto_midpoint", 1.0f, 0x1.2bffdcp-127f, 0x1.ffff8p-76f, 0x1.00004p-75f,
     0x1.2bffdcp-127f, 1},
    // 2^64 x 2^64 = 2^128 overflows the floats: infinity (recomputed); infinity + 1 stays
    // infinity (decided).
    {"overflow", 0x1p64f, 0x1p64f, 1.0f, 1.0f, INFINITY, 1},
    // (1 - 2^-23)(1 + 2^-23) 2^-24 = 2^-24 - 2^-70: the exact sum lies below the midpoint, but
    // closer than the extended format resolves, so the reference lands on it and ties to the even
    // 1 + 2^-22, where a single rounding of the exact sum (a fused float operation) gives
    // 1 + 2^-23. Double lands on the midpoint: recomputed.
    {"extended_rounds_onto_midpoint", 1.0f, 0x1.000002p0f, 0x1.fffffcp-1f, 0x1.000002p-24f, 0x1.000004p0f, 1},
    // At the top of a binade: 2 - 2^-23, then + (1 - 2^-18)(1 + 2^-18) 2^-24: the exact sum
    // 2 - 2^-24 - 2^-60 lies below the midpoint 2 - 2^-24 (between 2 - 2^-23 and 2), so
    // 2 - 2^-23; in double it lands on the midpoint.
    {"binade_top_below_midpoint", 1.0f, 0x1.fffffep0f, 0x1.ffff8p-1f, 0x1.00004p-24f, 0x1.fffffep0f, 1},
    // 17 x 15790321 2^-52 = 2^-24 + 2^-52: one double ulp above that midpoint, exact in double,
    // decided, and up into the next binade: 2.
    {"binade_top_one_double_ulp_above", 1.0f, 0x1.fffffep0f, 17.0f, 0x1.e1e1e2p-29f, 2.0f, 0},
    // 1247 x 215265 2^-52 = 2^-24 - 2^-52: one double ulp below it, decided: 2 - 2^-23.
    {"binade_top_one_double_ulp_below", 1.0f, 0x1.fffffep0f, 1247.0f, 0x1.a4708p-35f, 0x1.fffffep0f, 0},
    // Down a binade: 1 - (1 - 2^-18)(1 + 2^-18) 2^-25 = 1 - 2^-25 + 2^-61, above the midpoint
    // 1 - 2^-25 of 1 - 2^-24 and 1, so 1; double lands on the midpoint.
    {"cancellation_down_a_binade", 1.0f, 1.0f, -0x1.ffff8p-1f, 0x1.00004p-25f, 1.0f, 1},
    // 2^-63 2^-63 = 2^-126, the smallest normal float; minus 2^-75 2^-74 = 2^-149 gives the
    // largest float below the normal range, exact, so decided though outside it.
    {"smallest_normal_minus_one_step", 0x1p-63f, 0x1p-63f, -0x1p-75f, 0x1p-74f, 0x1.fffffcp-127f, 0},
    // The largest float (2^64 x (2 - 2^-23) 2^63) plus 1: double keeps the largest float, a
    // float in range, decided.
    {"largest_float_decided", 0x1p64f, 0x1.fffffep63f, 1.0f, 1.0f, 0x1.fffffep127f, 0},
    // Zeros of either sign: 0 + (-0) 1 = +0, and +0 + 1 (-0) = +0 in both formats.
    {"negative_zero_entries", -0.0f, 1.0f, 1.0f, -0.0f, 0.0f, 0},
    // -(1 + 2^-23) + (1 + 2^-23): an exact cancellation gives +0.
    {"cancellation_to_zero", -1.0f, 0x1.000002p0f, 0x1.000002p0f, 1.0f, 0.0f, 0},
};

class FastChains : public OnEveryTargetWith<ChainCase> {};

TEST_P(FastChains, DecideOrRecomputeEveryTerm) {
  const ChainCase& c = testCase();
  const bool squares = sameBits(c.u0, c.x0) && sameBits(c.u1, c.x1);
  // Rows: two steps of eight (or four steps of four) and three after them; columns: two vectors
  // of eight lanes (four of four) and one more.
  const std::size_t rows = 19, ld = 21, count = 17;
  for (std::size_t row = 0; row + 1 < rows; ++row) {
    for (std::size_t column = 0; column < count; ++column) {
      const std::string where = "row " + std::to_string(row) + " column " + std::to_string(column);
      std::vector<float> columns(ld * count, 0.0f), u(rows, 0.0f);
      u[row] = c.u0;
      u[row + 1] = c.u1;
      columns[column * ld + row] = c.x0;
      columns[column * ld + row + 1] = c.x1;
      std::vector<float> fastOut(count), referenceOut(count);
      std::size_t recomputed = 0;
      sk::fast::dotProducts(u, {columns, ld, count}, fastOut, recomputed);
      sk::reference::dotProducts(u, {columns, ld, count}, referenceOut);
      ASSERT_TRUE(sameBits(fastOut[column], c.expected)) << where << ": " << std::hexfloat << fastOut[column];
      ASSERT_TRUE(sameBits(fastOut, referenceOut)) << where;
      ASSERT_EQ(recomputed, c.recomputed) << where;
      if (squares) {
        recomputed = 0;
        sk::fast::sumsOfSquares(columns, rows, ld, count, fastOut, recomputed);
        sk::reference::sumsOfSquares(columns, rows, ld, count, referenceOut);
        ASSERT_TRUE(sameBits(fastOut[column], c.expected)) << "sum of squares, " << where << ": " << std::hexfloat
                                                            << fastOut[column];
        ASSERT_TRUE(sameBits(fastOut, referenceOut)) << "sum of squares, " << where;
        ASSERT_EQ(recomputed, c.recomputed) << "sum of squares, " << where;
      }
    }
    // Sums of squares of columns from several tables side by side: three tables of six columns
    // (every lane of three vectors of eight, of four and a half of four), and as many tables as
    // a vector has lanes, of five columns; the case in one column of one table.
    if (squares) {
      for (const std::size_t tableCount : {std::size_t{3}, simd::chainLanes()}) {
        const std::size_t width = tableCount == 3 ? 6 : 5;
        for (std::size_t r = 0; r < tableCount; ++r) {
          for (std::size_t column = 0; column < width; ++column) {
            const std::string where = std::to_string(tableCount) + " tables, table " + std::to_string(r) + " row " +
                                      std::to_string(row) + " column " + std::to_string(column);
            std::vector<std::vector<float>> tables(tableCount, std::vector<float>(ld * width, 0.0f));
            tables[r][column * ld + row] = c.x0;
            tables[r][column * ld + row + 1] = c.x1;
            std::vector<sk::SquaredColumn> squared, referenceSquared;
            std::vector<float> fastOut(tableCount * width, 7.0f), referenceOut(tableCount * width, 7.0f);
            for (std::size_t q = 0; q < tableCount; ++q) {
              for (std::size_t j = 0; j < width; ++j) {
                const std::span<const float> entries(tables[q].data() + j * ld, rows);
                squared.push_back({entries, &fastOut[q * width + j]});
                referenceSquared.push_back({entries, &referenceOut[q * width + j]});
              }
            }
            std::size_t recomputed = 0;
            sk::fast::sumsOfSquaresTogether(squared, recomputed);
            sk::reference::sumsOfSquaresTogether(referenceSquared);
            ASSERT_TRUE(sameBits(fastOut[r * width + column], c.expected)) << "sums of squares together, " << where;
            ASSERT_TRUE(sameBits(fastOut, referenceOut)) << "sums of squares together, " << where;
            ASSERT_EQ(recomputed, c.recomputed) << "sums of squares together, " << where;
          }
        }
      }
    }
    // Interleaved tables, one system a lane: the case in every lane of each of six columns (two
    // passes of vectors: four, then two), all lanes holding systems or all but the last, whose
    // zeros must never count; the neighbours' u are zero, so that a lane that took another's u
    // would give 0.
    {
      const std::size_t lanes = sk::interleavedLanes();
      const std::size_t width = 6;
      for (const std::size_t systems : {lanes, lanes - 1}) {
        for (std::size_t lane = 0; lane < systems; ++lane) {
          for (std::size_t column = 0; column < width; ++column) {
            const std::string where = "interleaved, " + std::to_string(systems) + " systems, lane " +
                                      std::to_string(lane) + " row " + std::to_string(row) + " column " +
                                      std::to_string(column);
            std::vector<float> table(width * rows * lanes, 0.0f), u(rows * lanes, 0.0f);
            u[row * lanes + lane] = c.u0;
            u[(row + 1) * lanes + lane] = c.u1;
            table[(column * rows + row) * lanes + lane] = c.x0;
            table[(column * rows + row + 1) * lanes + lane] = c.x1;
            const sk::InterleavedBlock block{table.data(), rows, rows * lanes, width};
            // Each lane's own columns through the reference kernel.
            std::vector<float> expectedProducts(width * lanes), expectedSquares(width * lanes);
            for (std::size_t s = 0; s < lanes; ++s) {
              std::vector<float> own(rows), ownU(rows);
              for (std::size_t i = 0; i < rows; ++i) ownU[i] = u[i * lanes + s];
              for (std::size_t j = 0; j < width; ++j) {
                for (std::size_t i = 0; i < rows; ++i) own[i] = table[(j * rows + i) * lanes + s];
                expectedProducts[j * lanes + s] = sk::reference::dotProduct(ownU, own);
                expectedSquares[j * lanes + s] = sk::reference::sumOfSquares(own);
              }
            }
            std::vector<float> out(width * lanes, 7.0f);
            std::size_t recomputed = 0;
            sk::fast::interleavedProducts(u.data(), block, systems, out, recomputed);
            ASSERT_TRUE(sameBits(out[column * lanes + lane], c.expected))
                << where << ": " << std::hexfloat << out[column * lanes + lane];
            ASSERT_TRUE(sameBits(out, expectedProducts)) << where;
            ASSERT_EQ(recomputed, c.recomputed) << where;
            if (squares) {
              recomputed = 0;
              sk::fast::interleavedSumsOfSquares(block, systems, out, recomputed);
              ASSERT_TRUE(sameBits(out[column * lanes + lane], c.expected)) << "squares, " << where;
              ASSERT_TRUE(sameBits(out, expectedSquares)) << "squares, " << where;
              ASSERT_EQ(recomputed, c.recomputed) << "squares, " << where;
            }
          }
        }
      }
    }
    // The single chains: a product of two vectors, and a sum of squares of one.
    std::vector<float> u(rows, 0.0f), column(rows, 0.0f);
    u[row] = c.u0;
    u[row + 1] = c.u1;
    column[row] = c.x0;
    column[row + 1] = c.x1;
    std::size_t recomputed = 0;
    ASSERT_TRUE(sameBits(sk::fast::dotProduct(u, column, recomputed), c.expected)) << "row " << row;
    ASSERT_EQ(recomputed, c.recomputed) << "row " << row;
    if (squares) {
      recomputed = 0;
      ASSERT_TRUE(sameBits(sk::fast::sumOfSquares(column, recomputed), c.expected)) << "row " << row;
      ASSERT_EQ(recomputed, c.recomputed) << "row " << row;
    }
  }
  // The single-chain kernel of the back substitution, as a difference: t - a(j) x(j).
  std::size_t recomputed = 0;
  const std::vector<float> row{-c.u0, -c.u1};
  const std::vector<float> x{c.x0, c.x1};
  EXPECT_TRUE(sameBits(sk::fast::minusRowProducts(0.0f, row, 1, x, recomputed), c.expected));
  EXPECT_EQ(recomputed, c.recomputed);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastChains,
                         ::testing::Combine(::testing::ValuesIn(kVectorTargets), ::testing::ValuesIn(kChainCases)),
                         TargetAndCaseName());

// One value of a column update, x - u t, that the fast path must recompute.
struct UpdateCase {
  std::string name;
  float x, u, t;
  float expected;  // worked out in the comment of each case
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

const UpdateCase kUpdateCases[] = {
    // (1 + 2^-23) + (1 - 2^-18)(1 + 2^-18) 2^-24: below the midpoint 1 + 2^-23 + 2^-24, so
    // 1 + 2^-23; double lands on the midpoint and would tie to 1 + 2^-22.
    {"below_midpoint_rounds_onto_it", 0x1.000002p0f, -0x1.ffff8p-1f, 0x1.00004p-24f, 0x1.000002p0f},
    // Exactly on the midpoint: a tie in both formats, to the even 1 + 2^-22.
    {"exact_midpoint", 0x1.000002p0f, -1.0f, 0x1p-24f, 0x1.000004p0f},
    // As subnormal_double_rounds_onto_midpoint of the chains: the reference keeps s, double would
    // give 0x1.2bffep-127.
    {"subnormal_double_rounds_onto_midpoint", 0x1.2bffdcp-127f, -0x1.ffff8p-76f, 0x1.00004p-75f, 0x1.2bffdcp-127f},
    // As subnormal_extended_rounds_onto_midpoint: the reference (and double) give 0x1.2bffep-127,
    // a single rounding would keep s.
    {"subnormal_extended_rounds_onto_midpoint", 0x1.2bffdcp-127f, -0x1.e7d0d4p-83f, 0x1.0cb10ep-68f, 0x1.2bffep-127f},
    // 2^127 + 2^64 2^64 = 3 x 2^127 overflows: infinity.
    {"overflow", 0x1p127f, -0x1p64f, 0x1p64f, INFINITY},
};

class FastColumnUpdates : public OnEveryTargetWith<UpdateCase> {};

TEST_P(FastColumnUpdates, RecomputeInEveryPosition) {
  // A column several vectors long, the case at each position, beside entries double decides.
  const UpdateCase& c = testCase();
  const std::size_t n = 37;
  for (std::size_t at = 0; at < n; ++at) {
    std::vector<float> x(n), u(n, 0x1.4p-3f);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0x1.8p0f + static_cast<float>(i);
    x[at] = c.x;
    u[at] = c.u;
    std::vector<float> reference = x;
    std::size_t recomputed = 0;
    sk::fast::subtractMultiple(x, u, c.t, recomputed);
    sk::reference::subtractMultiple(reference, u, c.t);
    ASSERT_TRUE(sameBits(x[at], c.expected)) << at << ": " << std::hexfloat << x[at];
    ASSERT_TRUE(sameBits(x, reference)) << at;
    ASSERT_EQ(recomputed, 1u) << at;
  }
}

TEST_P(FastColumnUpdates, ReflectionRecomputesInItsUpdateAndInItsNorm) {
  // The update of one column lands on the case at row r, and the sum of squares of the norm
  // column, left as it is by a zero scale, is the column [2^-21, 4097] at rows r and r + 1
  // (square_extended_rounds_onto_midpoint: 16785408, where the fused float gives 16785410): in
  // the blocks of rows, across two of them, in the single vectors after them and in the rows
  // after those (157 rows: two blocks of eight vectors, three vectors and five rows on AVX-512;
  // four blocks, seven vectors and a row on AVX2), for every arrangement of
  // the updated column, the norm column and a third; with and without the magnitudes of the
  // scales' pass (with them, the update takes the cheaper test where they show that no value can
  // leave the normal float range: here for the cases in it).
  const UpdateCase& c = testCase();
  const std::size_t rows = 157, count = 3;
  for (const bool withMagnitudes : {false, true}) {
    for (std::size_t r = 0; r + 1 < rows; ++r) {
      for (std::size_t updated = 0; updated < count; ++updated) {
        for (std::size_t normColumn = 0; normColumn < count; ++normColumn) {
          if (normColumn == updated) continue;
          const std::size_t third = 3 - updated - normColumn;
          std::vector<float> columns(rows * count, 0.0f), u(rows, 0.0f);
          columns[updated * rows + r] = c.x;
          u[r] = c.u;
          for (std::size_t i = 0; i < rows; ++i) columns[third * rows + i] = 3.0f;
          columns[normColumn * rows + r] = 0x1p-21f;
          columns[normColumn * rows + r + 1] = 4097.0f;
          std::vector<float> scales(count, 0.0f);
          scales[updated] = c.t;
          std::vector<float> reference = columns;
          const sk::ColumnBlock fastBlocks[] = {{columns, rows, count}};
          const sk::ColumnBlock referenceBlocks[] = {{reference, rows, count}};
          std::size_t recomputed = 0;
          sk::Magnitudes magnitudes;
          if (withMagnitudes) {
            std::vector<float> unused(count);
            sk::fast::reflectorScales(u, 1.0f, fastBlocks, unused, recomputed, &magnitudes);
            ASSERT_TRUE(magnitudes.known);
            recomputed = 0;
          }
          const float norm = sk::fast::applyReflectorScales(u, fastBlocks, scales, normColumn, recomputed,
                                                            withMagnitudes ? &magnitudes : nullptr);
          const std::string where = "row " + std::to_string(r) + ", column " + std::to_string(updated) +
                                    ", norm column " + std::to_string(normColumn) +
                                    (withMagnitudes ? ", with magnitudes" : "");
          ASSERT_TRUE(sameBits(norm, 16785408.0f)) << where << ": " << std::hexfloat << norm;
          ASSERT_TRUE(sameBits(norm, sk::reference::applyReflectorScales(u, referenceBlocks, scales, normColumn)));
          ASSERT_TRUE(sameBits(columns[updated * rows + r], c.expected)) << where;
          ASSERT_TRUE(sameBits(columns, reference)) << where;
          ASSERT_EQ(recomputed, 2u) << where;
        }
      }
    }
  }
}

TEST_P(FastColumnUpdates, InterleavedUpdateRecomputesInEveryPosition) {
  // Interleaved tables, one system a lane: the case at every row (blocks of four rows and the
  // three after them), lane and column of three, beside entries double decides; with and without
  // the magnitudes of the products' pass over the same rows, which allow the cheaper test where
  // no value can leave the normal float range.
  const UpdateCase& c = testCase();
  const std::size_t lanes = sk::interleavedLanes();
  const std::size_t rows = 19, width = 3;
  for (const bool withMagnitudes : {false, true}) {
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        for (std::size_t column = 0; column < width; ++column) {
          const std::string where = "row " + std::to_string(row) + " lane " + std::to_string(lane) + " column " +
                                    std::to_string(column) + (withMagnitudes ? ", with magnitudes" : "");
          std::vector<float> table(width * rows * lanes), u(rows * lanes, 0x1.4p-3f), scales(width * lanes, 0.5f);
          for (std::size_t e = 0; e < table.size(); ++e) table[e] = 0x1.8p0f + static_cast<float>(e % 41);
          table[(column * rows + row) * lanes + lane] = c.x;
          u[row * lanes + lane] = c.u;
          // Every other entry of the case's lane is left as it is (its u elsewhere and its other
          // scales are zero), so that the case alone can need the reference.
          for (std::size_t j = 0; j < width; ++j) scales[j * lanes + lane] = j == column ? c.t : 0.0f;
          for (std::size_t i = 0; i < rows; ++i) {
            if (i != row) u[i * lanes + lane] = 0.0f;
          }
          std::vector<float> expected = table;
          for (std::size_t s = 0; s < lanes; ++s) {
            std::vector<float> ownU(rows);
            for (std::size_t i = 0; i < rows; ++i) ownU[i] = u[i * lanes + s];
            for (std::size_t j = 0; j < width; ++j) {
              std::vector<float> own(rows);
              for (std::size_t i = 0; i < rows; ++i) own[i] = expected[(j * rows + i) * lanes + s];
              sk::reference::subtractMultiple(own, ownU, scales[j * lanes + s]);
              for (std::size_t i = 0; i < rows; ++i) expected[(j * rows + i) * lanes + s] = own[i];
            }
          }
          const sk::InterleavedBlock block{table.data(), rows, rows * lanes, width};
          std::size_t recomputed = 0;
          sk::Magnitudes magnitudes;
          if (withMagnitudes) {
            std::vector<float> unused(width * lanes);
            sk::fast::interleavedProducts(u.data(), block, lanes, unused, recomputed, &magnitudes);
            ASSERT_TRUE(magnitudes.known);
            recomputed = 0;
          }
          sk::fast::interleavedUpdate(u.data(), block, scales, lanes, recomputed,
                                      withMagnitudes ? &magnitudes : nullptr);
          ASSERT_TRUE(sameBits(table[(column * rows + row) * lanes + lane], c.expected))
              << where << ": " << std::hexfloat << table[(column * rows + row) * lanes + lane];
          ASSERT_TRUE(sameBits(table, expected)) << where;
          ASSERT_EQ(recomputed, 1u) << where;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FastColumnUpdates,
                         ::testing::Combine(::testing::ValuesIn(kVectorTargets), ::testing::ValuesIn(kUpdateCases)),
                         TargetAndCaseName());

TEST_P(FastKernels, QuotientsAtTheEdgesOfTheNormalFloatsInEveryPosition) {
  // Quotients of normal floats (and zeros) around one that falls below the normal floats
  // (2^-140 / 3, recomputed), with beside it in turn: the smallest normal float (3 x 2^-126 / 3,
  // a float, decided), the float two steps above it ((1 + 2^-22) 2^-126, decided), a quotient
  // that overflows (2^127 / 2^-2: infinity, recomputed) and the largest float (decided); at
  // every position of a column several vectors long.
  struct Neighbour {
    float a, b;
    std::size_t recomputed;  // with the one below the normal floats
  };
  const std::size_t n = 37;
  const Neighbour neighbours[] = {
      {0x1.8p-125f, 3.0f, 1}, {0x1.800006p-125f, 3.0f, 1}, {0x1p127f, 0x1p-2f, 2}, {0x1.fffffep127f, 1.0f, 1}};
  for (std::size_t at = 0; at < n; ++at) {
    for (const Neighbour& neighbour : neighbours) {
      std::vector<float> a(n), b(n);
      for (std::size_t i = 0; i < n; ++i) {
        a[i] = i % 5 == 0 ? 0.0f : 0x1.3p0f * static_cast<float>(i);
        b[i] = 0x1.8p-7f + static_cast<float>(i % 3);
      }
      a[at] = 0x1p-140f;
      b[at] = 3.0f;
      const std::size_t beside = (at + 1) % n;
      a[beside] = neighbour.a;
      b[beside] = neighbour.b;
      std::vector<float> reference = a;
      std::size_t recomputed = 0;
      sk::fast::quotients(a, b, recomputed);
      sk::reference::quotients(reference, b);
      EXPECT_TRUE(sameBits(a, reference)) << at;
      EXPECT_EQ(recomputed, neighbour.recomputed) << at << " beside " << std::hexfloat << neighbour.a;
    }
  }
}

TEST_P(FastKernels, QuotientsBelowTheNormalFloatsAreRecomputed) {
  // A float quotient is never within half a double ulp of a float midpoint (53 >= 2 x 24 + 2),
  // so only the results below the normal floats that are no floats need the reference:
  // 2^-140 / 3 and 1.5 x 2^-126 / 5 in the first vector, 2^-140 / 2^10 = 2^-150 (a tie between
  // 0 and 2^-149, to the even 0) and 2^-140 / 3 in the scalar tail. 2^-130 / 2 is a float.
  std::vector<float> a{0x1p-140f, 0x1.8p-126f, 1.0f, 6.0f, 0x1p-140f, 0x1p-140f, 0x1p-130f};
  const std::vector<float> b{3.0f, 5.0f, 3.0f, 3.0f, 0x1p10f, 3.0f, 2.0f};
  std::vector<float> reference = a;
  std::size_t recomputed = 0;
  sk::fast::quotients(a, b, recomputed);
  sk::reference::quotients(reference, b);
  EXPECT_TRUE(sameBits(a, reference));
  EXPECT_EQ(a[3], 2.0f);
  EXPECT_EQ(a[4], 0.0f);
  EXPECT_EQ(a[6], 0x1p-131f);
  EXPECT_EQ(recomputed, 4u);
}

// --- The whole solver on both paths. ---

struct SolverRun {
  std::vector<float> A, B, X, W;
  std::vector<std::int32_t> P;
  std::int32_t status = 99;
};

SolverRun solveOnPath(bool fast, std::int32_t M, std::int32_t N, std::int32_t L, const std::vector<float>& A,
                      const std::vector<float>& B) {
  chooseFastPath(fast);
  SolverRun run{A, B, std::vector<float>(static_cast<std::size_t>(N * L), 7.0f),
                std::vector<float>(static_cast<std::size_t>(std::max(2 * N, L)), 7.0f),
                std::vector<std::int32_t>(static_cast<std::size_t>(N), -1)};
  solveLeastSquares(run.A, run.B, M, N, L, run.X, run.P, 0.0f, run.status, run.W);
  chooseFastPath(true);
  return run;
}

TEST_P(FastKernels, SolverGivesTheReferenceBitsOnEveryKindOfSystem) {
  std::mt19937 rng(7);
  std::uint64_t before = fastPathCounts(FastKernel::Arithmetic).values;
  for (int trial = 0; trial < 60; ++trial) {
    const Scale& scale = kScales[static_cast<std::size_t>(trial) % std::size(kScales)];
    const std::int32_t M = 5 + static_cast<std::int32_t>(rng() % 300);
    const std::int32_t N = 1 + static_cast<std::int32_t>(rng() % std::min<std::uint32_t>(M, 23));
    const std::int32_t L = 1 + static_cast<std::int32_t>(rng() % 3);
    std::vector<float> A(static_cast<std::size_t>(M * N)), B(static_cast<std::size_t>(M * L));
    for (float& a : A) a = scale.draw(rng);
    for (float& b : B) b = scale.draw(rng);
    // Tied and dependent columns, and a zero column, in a third of the systems each.
    if (N >= 3 && trial % 3 == 1) std::copy_n(A.begin(), M, A.begin() + M);
    if (N >= 3 && trial % 3 == 2) std::fill_n(A.begin() + 2 * M, M, 0.0f);
    const SolverRun fast = solveOnPath(true, M, N, L, A, B);
    const SolverRun reference = solveOnPath(false, M, N, L, A, B);
    ASSERT_EQ(fast.status, reference.status) << scale.name << " trial " << trial;
    ASSERT_EQ(fast.P, reference.P);
    ASSERT_TRUE(sameBits(fast.A, reference.A)) << scale.name << " trial " << trial;
    ASSERT_TRUE(sameBits(fast.B, reference.B));
    ASSERT_TRUE(sameBits(fast.X, reference.X));
    ASSERT_TRUE(sameBits(fast.W, reference.W));
  }
  EXPECT_GT(fastPathCounts(FastKernel::Arithmetic).values, before);  // the fast path did run
}

TEST_P(FastKernels, InterleavedTablesKeepEveryEntryInItsLane) {
  // Columns of 21 rows (blocks of the lanes and the rows after them) into one interleaved column
  // and back; then two interleaved columns exchanged in some lanes only.
  const std::size_t lanes = sk::interleavedLanes();
  const std::size_t rows = 21;
  std::vector<std::vector<float>> columns(lanes, std::vector<float>(rows));
  std::vector<const float*> sources;
  for (std::size_t s = 0; s < lanes; ++s) {
    for (std::size_t i = 0; i < rows; ++i) columns[s][i] = static_cast<float>(1000 * s + i);
    sources.push_back(columns[s].data());
  }
  std::vector<float> interleaved(rows * lanes, -1.0f);
  sk::fast::interleave(sources, rows, interleaved.data());
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t s = 0; s < lanes; ++s) ASSERT_EQ(interleaved[i * lanes + s], columns[s][i]) << i << " " << s;
  }
  std::vector<std::vector<float>> back(lanes, std::vector<float>(rows, -1.0f));
  std::vector<float*> targets;
  for (auto& column : back) targets.push_back(column.data());
  sk::fast::deinterleave(interleaved.data(), rows, targets);
  EXPECT_EQ(back, columns);
  std::vector<float> other(rows * lanes);
  for (std::size_t e = 0; e < other.size(); ++e) other[e] = -static_cast<float>(e);
  std::vector<float> a = interleaved, b = other;
  std::vector<float> which(lanes, 0.0f);
  for (std::size_t s = 1; s < lanes; s += 2) which[s] = 1.0f;
  sk::fast::interleavedExchange(a.data(), b.data(), rows, which);
  for (std::size_t e = 0; e < a.size(); ++e) {
    const bool swapped = which[e % lanes] != 0.0f;
    ASSERT_EQ(a[e], swapped ? other[e] : interleaved[e]) << e;
    ASSERT_EQ(b[e], swapped ? interleaved[e] : other[e]) << e;
  }
}

TEST_P(FastKernels, TrialsFittedTogetherGiveEachTheFitOfItsOwn) {
  // Runs of consecutive trials (more than a vector's lanes of systems, fewer, and one), of three
  // light curves and several orders, some interrupted by a trial of another order or tolerance,
  // or by one of more parameters than observations; each trial's fit, its tables built side by
  // side with the others', against the same trial fitted alone.
  const ObservationSet set = testing::syntheticSet({{9, 10.0f}, {7, 11.5f}, {6, 12.0f}}, 10.0, 0.3f, -0.2f);
  std::vector<Trial> trials;
  for (int n = 0; n < 27; ++n) {
    const std::int32_t order = n < 11 ? 3 : n < 14 ? 1 : n == 14 ? 10 : n < 20 ? 2 : n == 20 ? 9 : 4;
    const float tolerance = n == 23 ? 1e-3f : 0.0f;
    trials.push_back(Trial{n + 1, order, 7.3 + 0.0137 * n, tolerance});
  }
  std::vector<FitTables> together(trials.size()), alone(trials.size());
  std::vector<TrialFit> fits(trials.size()), expected(trials.size());
  std::vector<FitTables*> tablePointers;
  std::vector<TrialFit*> fitPointers;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    tablePointers.push_back(&together[i]);
    fitPointers.push_back(&fits[i]);
    fitTrial(set, trials[i], alone[i], expected[i]);
  }
  fitTrials(set, trials, tablePointers, fitPointers);
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const std::string where = "trial " + std::to_string(i + 1) + ", order " + std::to_string(trials[i].fitOrder);
    ASSERT_EQ(fits[i].status, expected[i].status) << where;
    ASSERT_EQ(fits[i].parameterCount, expected[i].parameterCount) << where;
    ASSERT_EQ(fits[i].reachedSolver, expected[i].reachedSolver) << where;
    ASSERT_TRUE(sameBits(fits[i].DSP, expected[i].DSP)) << where;
    ASSERT_TRUE(sameBits(fits[i].PE, expected[i].PE)) << where;
    ASSERT_TRUE(sameBits(fits[i].scaledPE, expected[i].scaledPE)) << where;
    ASSERT_TRUE(sameBits(fits[i].coefficients, expected[i].coefficients)) << where;
  }
  EXPECT_EQ(expected[14].status, -2);  // order 10: 23 parameters for 22 observations
  EXPECT_EQ(expected[0].status, 0);
}

// Systems solved side by side, each compared with the same system solved alone on the reference
// path: every kind of system of the test above, in batches of one shape where some end early
// (a rank found at different steps, an all-zero matrix, a square system), more than one batch
// holds.
TEST_P(FastKernels, SystemsSolvedTogetherGiveEachTheBitsOfItsOwnSolve) {
  std::mt19937 rng(17);
  for (int batch = 0; batch < 24; ++batch) {
    const Scale& scale = kScales[static_cast<std::size_t>(batch) % std::size(kScales)];
    const std::int32_t N = 1 + static_cast<std::int32_t>(rng() % 12);
    const std::int32_t M = batch % 6 == 5 ? N : N + static_cast<std::int32_t>(rng() % 200);
    const std::int32_t L = 1 + static_cast<std::int32_t>(rng() % 2);
    const std::size_t count = 1 + rng() % 11;
    std::vector<SolverRun> together;
    std::vector<SolverRun> alone;
    for (std::size_t s = 0; s < count; ++s) {
      std::vector<float> A(static_cast<std::size_t>(M * N)), B(static_cast<std::size_t>(M * L));
      for (float& a : A) a = scale.draw(rng);
      for (float& b : B) b = scale.draw(rng);
      // A column tied to an earlier one (a rank found at that step), a zero column, or no
      // matrix at all, in some of the systems.
      const std::int32_t tied = 1 + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(N));
      if (N >= 2 && s % 4 == 1) std::copy_n(A.begin(), M, A.begin() + static_cast<std::ptrdiff_t>(tied % N) * M);
      if (N >= 3 && s % 4 == 2) std::fill_n(A.begin() + 2 * M, M, 0.0f);
      if (s % 7 == 6) std::fill(A.begin(), A.end(), 0.0f);
      alone.push_back(solveOnPath(false, M, N, L, A, B));
      together.push_back(SolverRun{A, B, std::vector<float>(static_cast<std::size_t>(N * L), 7.0f),
                                   std::vector<float>(static_cast<std::size_t>(std::max(2 * N, L)), 7.0f),
                                   std::vector<std::int32_t>(static_cast<std::size_t>(N), -1)});
    }
    std::vector<LeastSquaresSystem> systems;
    for (SolverRun& run : together) systems.push_back({run.A, run.B, run.X, run.P, run.W, 99});
    solveLeastSquaresTogether(systems, M, N, L, 0.0f);
    for (std::size_t s = 0; s < count; ++s) {
      const std::string where = scale.name + " batch " + std::to_string(batch) + " system " + std::to_string(s);
      ASSERT_EQ(systems[s].status, alone[s].status) << where;
      ASSERT_EQ(together[s].P, alone[s].P) << where;
      ASSERT_TRUE(sameBits(together[s].A, alone[s].A)) << where;
      ASSERT_TRUE(sameBits(together[s].B, alone[s].B)) << where;
      ASSERT_TRUE(sameBits(together[s].X, alone[s].X)) << where;
      ASSERT_TRUE(sameBits(together[s].W, alone[s].W)) << where;
    }
  }
}

// --- The phase angles: x = t / P rounded to double, then (x - trunc(x)) 2 pi rounded to float. ---

// The angle with the quotient and the product taken in double without any test: what the fast
// path would give if it never recomputed.
float phaseAngleInDouble(double t, double period) {
  const double q = t / period;
  return static_cast<float>((q - std::trunc(q)) * kTwoPi);
}

// Each time at every position of a run of 19 (two vectors of eight, or four of four, and the
// rows after them), among ordinary times: every angle equal to the reference, and `recomputed`
// angles recomputed at each position.
void expectPhaseAnglesInEveryPosition(double t, double period, std::size_t recomputed, const std::string& name) {
  // Ordinary times that double decides at this period on their own.
  std::vector<double> ordinary;
  for (int i = 0; ordinary.size() < 19; ++i) {
    const double candidate = 0.371 + 1.37 * i;
    float angle = 0.0f;
    if (fast::phaseAngles(std::span(&candidate, 1), period, std::span(&angle, 1)) == 0) ordinary.push_back(candidate);
  }
  for (std::size_t position = 0; position < 19; ++position) {
    std::vector<double> times = ordinary;
    times[position] = t;
    std::vector<float> fast(times.size()), reference(times.size());
    const std::size_t count = fast::phaseAngles(times, period, fast);
    for (std::size_t i = 0; i < times.size(); ++i) reference[i] = phaseAngle(times[i], period);
    ASSERT_TRUE(sameBits(fast, reference)) << name << " at " << position;
    ASSERT_EQ(count, recomputed) << name << " at " << position;
  }
}

TEST_P(FastKernels, PhaseAnglesWhereTheQuotientRoundsTwice) {
  // t / P within half an extended ulp of a midpoint of two doubles near 2^40, where the angle's
  // fraction keeps twelve bits and a quotient one double ulp off changes the angle. Times t near
  // M P for a midpoint M are tried until the extended quotient, rounded to double, differs from
  // the double quotient.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> periods(0.1, 10.0);
  std::size_t witnesses = 0;
  for (int attempt = 0; attempt < 200000 && witnesses < 8; ++attempt) {
    const double q0 = std::ldexp(1.0, 40) + std::ldexp(static_cast<double>(rng() >> 12), -12);
    const long double midpoint = static_cast<long double>(q0) + 0x1p-13L;
    const double period = periods(rng);
    const double t = static_cast<double>(midpoint * static_cast<long double>(period));
    const double extended = static_cast<double>(static_cast<long double>(t) / static_cast<long double>(period));
    if (extended == t / period) continue;
    ++witnesses;
    ASSERT_FALSE(sameBits(phaseAngleInDouble(t, period), phaseAngle(t, period)));  // the test can fail
    expectPhaseAnglesInEveryPosition(t, period, 1, "double rounding of the quotient");
  }
  EXPECT_EQ(witnesses, 8u);
}

TEST_P(FastKernels, PhaseAnglesWhereTheProductLandsOnAFloatMidpoint) {
  // f 2 pi landing in double exactly on a float midpoint, the exact product a little beside it:
  // the reference rounds to the side of the exact value, the double's tie to the even float.
  // t = f with P = 1 makes the quotient exact.
  std::size_t witnesses = 0;
  for (int k = 0; k < 4000 && witnesses < 8; ++k) {
    const float below = 0.5f + static_cast<float>(k) * 0x1p-12f;
    const double midpoint = static_cast<double>(below) + 0.5 * static_cast<double>(std::nextafter(below, 1e9f) - below);
    const double f0 = midpoint / kTwoPi;
    for (int step = -64; step <= 64; ++step) {
      double f = f0;
      for (int s = 0; s < std::abs(step); ++s) f = std::nextafter(f, step < 0 ? 0.0 : 1.0);
      if (f * kTwoPi != midpoint) continue;
      if (sameBits(phaseAngleInDouble(f, 1.0), phaseAngle(f, 1.0))) continue;
      ++witnesses;
      expectPhaseAnglesInEveryPosition(f, 1.0, 1, "product on a float midpoint");
      break;
    }
  }
  EXPECT_EQ(witnesses, 8u);
}

TEST_P(FastKernels, PhaseAnglesAtTheEdges) {
  // A product below the normal floats (recomputed), a time of zero (a quotient of zero:
  // recomputed), negative times, a whole number of cycles, and periods beyond the fast range
  // (all on the reference path).
  expectPhaseAnglesInEveryPosition(0x1.3p-140, 1.0, 1, "subnormal angle");
  expectPhaseAnglesInEveryPosition(0.0, 0.37, 1, "zero time");
  expectPhaseAnglesInEveryPosition(-12.375, 0.37, 0, "negative time");
  expectPhaseAnglesInEveryPosition(3.0 * 0.375, 0.375, 0, "whole cycles");
  std::vector<double> times{1.0, -2.5, 3.25, 1e6, 7.0, 0.0, 9.5, 11.0, 12.0};
  for (const double period : {0x1p-101, 0x1p101}) {
    std::vector<float> fast(times.size());
    EXPECT_EQ(fast::phaseAngles(times, period, fast), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_TRUE(sameBits(fast[i], phaseAngle(times[i], period)));
  }
}

TEST_P(FastKernels, PhaseAnglesOfRandomTimesAndPeriods) {
  // Survey-like times (days from T0, some years either side) and periods from minutes to years.
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> days(-3000.0, 3000.0);
  std::uniform_real_distribution<double> logPeriod(-4.0, 3.0);
  std::vector<double> times(4099);
  std::vector<float> fast(times.size());
  for (int trial = 0; trial < 64; ++trial) {
    for (double& t : times) t = days(rng);
    const double period = std::pow(10.0, logPeriod(rng));
    fast::phaseAngles(times, period, fast);
    for (std::size_t i = 0; i < times.size(); ++i) {
      ASSERT_TRUE(sameBits(fast[i], phaseAngle(times[i], period))) << "t " << times[i] << " P " << period;
    }
  }
}

TEST_P(FastKernels, HarmonicAnglesAreTheRoundedProducts) {
  // Every scale of phase, and orders up to the largest the double product holds exactly.
  std::mt19937 rng(3);
  std::vector<float> phases;
  for (int i = 0; i < 4000; ++i) phases.push_back(signedPowerOfTwoScaled(rng, -149 + i % 150, -149 + i % 150 + 3));
  phases.insert(phases.end(), {0.0f, -0.0f, 6.2831855f, -3.1415927f, 0x1.fffffep127f});
  for (const std::int64_t k : {std::int64_t{1}, std::int64_t{2}, std::int64_t{7}, std::int64_t{50},
                               std::int64_t{12345}, (std::int64_t{1} << 29) - 1, std::int64_t{1} << 29}) {
    std::vector<float> fast(phases.size()), reference(phases.size());
    harmonicAngles(k, phases, fast);
    for (std::size_t i = 0; i < phases.size(); ++i) reference[i] = harmonicAngle(k, phases[i]);
    EXPECT_TRUE(sameBits(fast, reference)) << "k = " << k;
  }
}

// --- Sine and cosine. ---

// The angles whose double results lie near a float boundary, found by tools/verify_sincos over
// every float of magnitude below 2^10 (each is recomputed, with either sign).
const float kHardAngles[] = {
    0x1p-12f, 0x1.d12edp-12f, 0x1.d12ed2p-12f, 0x1.1e377ap-11f, 0x1.250bfep-11f,
    0x1.a6a58ep-11f, 0x1.a8872ap-11f, 0x1.0a403p-10f, 0x1.61246ep-10f, 0x1.869c24p-9f,
    0x1.20ffccp-7f, 0x1.404b8cp-6f, 0x1.f9f7fep-6f, 0x1.0ca1d4p-5f, 0x1.b141d4p-5f,
    0x1.589f8p-4f, 0x1.9eab2ep-4f, 0x1.c4dfap-4f, 0x1.bf4e1cp-3f, 0x1.41cddep-2f,
    0x1.e64002p-2f, 0x1.e7061ep-2f, 0x1.fd825cp-2f, 0x1.0c4d4ap+0f, 0x1.41f49cp+0f,
    0x1.544ce4p+0f, 0x1.b6781cp+0f, 0x1.21497ep+1f, 0x1.3e42p+1f, 0x1.4b3ef8p+1f,
    0x1.ce1026p+2f, 0x1.2b7fcp+5f, 0x1.6f1b7p+5f, 0x1.8f219cp+5f, 0x1.2e2296p+6f,
    0x1.a88a5p+6f, 0x1.e35bc6p+7f, 0x1.09e25p+8f, 0x1.2ee95ep+8f, 0x1.ea8098p+9f,
};

std::size_t compareSineCosines(const std::vector<float>& angles) {
  std::vector<float> fs(angles.size()), fc(angles.size()), rs(angles.size()), rc(angles.size());
  const std::size_t recomputed = fastSineCosines(angles, fs, fc);
  referenceSineCosines(angles, rs, rc);
  EXPECT_TRUE(sameBits(fs, rs));
  EXPECT_TRUE(sameBits(fc, rc));
  return recomputed;
}

TEST_P(FastKernels, SineCosineRecomputeTheHardAngles) {
  std::vector<float> angles;
  for (const float a : kHardAngles) angles.insert(angles.end(), {a, -a});
  EXPECT_EQ(compareSineCosines(angles), angles.size());
  // Their float neighbours are decided in double (but for the hard ones among them).
  std::vector<float> neighbours;
  const auto hard = [](float a) { return std::find(std::begin(kHardAngles), std::end(kHardAngles), a) != std::end(kHardAngles); };
  for (const float a : kHardAngles) {
    for (const float n : {std::nextafter(a, 0.0f), std::nextafter(a, 1e9f)}) {
      if (!hard(n)) neighbours.push_back(n);
    }
  }
  EXPECT_GT(neighbours.size(), std::size(kHardAngles));
  EXPECT_EQ(compareSineCosines(neighbours), 0u);
}

TEST_P(FastKernels, SineCosineRecomputeWhereTheVectorResultIsWrong) {
  // +-0x1.33333p+13 are the float angles below 2^30 whose double vector result rounds to another
  // float than the reference does, on either target (tools/verify_sincos --exponent 30); the
  // fast path must recompute them, in every lane of a vector and of the tail after the vectors.
  const auto vector = GetParam() == VectorTarget::Avx512 ? avx512::sineCosines : avx2::sineCosines;
  for (const float hard : {0x1.33333p+13f, -0x1.33333p+13f}) {
    for (std::size_t n = 1; n <= 19; ++n) {
      for (std::size_t at = 0; at < n; ++at) {
        std::vector<float> angles(n);
        for (std::size_t i = 0; i < n; ++i) angles[i] = 0.75f + 0.25f * static_cast<float>(i);
        angles[at] = hard;
        std::vector<float> sines(n), cosines(n);
        std::vector<std::uint32_t> undecided(n);
        ASSERT_EQ(vector(angles.data(), n, sines.data(), cosines.data(), undecided.data()), 1u);
        EXPECT_EQ(undecided[0], at);
        const SineCosine reference = referenceSineCosine(hard);
        ASSERT_FALSE(sameBits(sines[at], reference.sine) && sameBits(cosines[at], reference.cosine))
            << "the vector result alone is right here: the case shows nothing";
        EXPECT_EQ(compareSineCosines(angles), 1u) << n << " angles, the hard one at " << at;
      }
    }
  }
}

TEST_P(FastKernels, SineCosineNearMultiplesOfAQuarterTurn) {
  // The floats around k pi/2 for every k up to 652 (angles below 1024), where the sine or the
  // cosine passes through 0 and the other through +-1.
  std::vector<float> angles;
  for (int k = 0; k <= 652; ++k) {
    float a = static_cast<float>(k * (std::numbers::pi / 2));
    for (int step = 0; step < 12; ++step) a = std::nextafter(a, -1e9f);
    for (int step = 0; step < 25; ++step, a = std::nextafter(a, 1e9f)) angles.insert(angles.end(), {a, -a});
  }
  compareSineCosines(angles);
}

TEST_P(FastKernels, SineCosineBelowTheNormalFloatsAndNotFinite) {
  // Sines below 2^-126 (and zero) are left to the reference; so are infinite and NaN angles.
  const std::vector<float> angles{0.0f, -0.0f, 0x1p-149f, -0x1p-130f, 0x1.fffffcp-127f,
                                  INFINITY, -INFINITY, NAN, 0x1p-125f, 1.0f, 3.0f};
  EXPECT_EQ(compareSineCosines(angles), 8u);
}

TEST_P(FastKernels, SineCosineOverAStrideOfAllAngles) {
  // Every 4099th float of magnitude below 2^10, both signs (tools/verify_sincos takes all).
  std::vector<float> angles;
  const std::uint32_t end = std::bit_cast<std::uint32_t>(1024.0f);
  for (std::uint32_t bits = 0; bits < end; bits += 4099) {
    const float a = std::bit_cast<float>(bits);
    angles.insert(angles.end(), {a, -a});
  }
  EXPECT_GT(compareSineCosines(angles), 0u);
}

// The targets the processor is said to run are those the system's own reading of CPUID says
// (the flags of /proc/cpuinfo, which lists AVX and AVX-512 only where the kernel saves their
// state): every instruction set of Highway's AVX2 and AVX3 target strings.
TEST(VectorTargets, SupportedAsTheSystemReadsTheProcessor) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) flags.insert(word);
    break;
  }
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags to compare with";
  const auto all = [&](std::initializer_list<const char*> names) {
    return std::all_of(names.begin(), names.end(), [&](const char* n) { return flags.count(n) > 0; });
  };
  const bool avx2 = all({"ssse3", "sse4_1", "sse4_2", "pclmulqdq", "aes", "avx", "avx2", "bmi1", "bmi2", "fma", "f16c"});
  const bool avx512 = avx2 && all({"avx512f", "avx512vl", "avx512dq", "avx512bw"});
  EXPECT_EQ(vectorTargetSupported(VectorTarget::Avx2), avx2);
  EXPECT_EQ(vectorTargetSupported(VectorTarget::Avx512), avx512);
}

// Each thread counts on its own; the counts read are those of every thread, the ones still
// running and the ones that have ended, and no count is lost when a thread ends.
TEST(FastPathCounts, SumTheCountsOfRunningAndEndedThreads) {
  const FastPathCounts before = fastPathCounts(FastKernel::Arithmetic);
  const FastPathCounts sinesBefore = fastPathCounts(FastKernel::SineCosine);
  std::vector<std::thread> ended;
  for (int t = 0; t < 4; ++t) {
    ended.emplace_back([] {
      for (int i = 0; i < 1000; ++i) addFastPathCounts(FastKernel::Arithmetic, 3, i % 2);
    });
  }
  for (std::thread& thread : ended) thread.join();
  std::promise<void> counted;
  std::promise<void> mayEnd;
  std::thread running([&] {
    addFastPathCounts(FastKernel::Arithmetic, 7, 1);
    counted.set_value();
    mayEnd.get_future().wait();
  });
  counted.get_future().wait();
  const FastPathCounts whileRunning = fastPathCounts(FastKernel::Arithmetic);
  mayEnd.set_value();
  running.join();
  const FastPathCounts after = fastPathCounts(FastKernel::Arithmetic);
  EXPECT_EQ(whileRunning.values, before.values + 4 * 3000 + 7);
  EXPECT_EQ(whileRunning.recomputed, before.recomputed + 4 * 500 + 1);
  EXPECT_EQ(after.values, whileRunning.values);
  EXPECT_EQ(after.recomputed, whileRunning.recomputed);
  EXPECT_EQ(fastPathCounts(FastKernel::SineCosine).values, sinesBefore.values);
}

}  // namespace
}  // namespace lcfit
