// The solver's kernels on small columns whose results show the order of the terms and a rounding
// after every one of them; the expected values are worked out in the comments.

#include "fit/solver_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace lcfit {
namespace {

using namespace solver_kernels;

TEST(SumOfSquares, RoundsAfterEveryTermInAscendingOrder) {
  // 1 + 2^-24 ties down to 1, twice: 1. Summed whole it would be 1 + 2^-23; summed from the
  // small end, 2^-23 + 1 = 1 + 2^-23.
  const std::vector<float> x{1.0f, 0x1p-12f, 0x1p-12f};
  EXPECT_EQ(sumOfSquares(x), 1.0f);
  const std::vector<float> reversed{0x1p-12f, 0x1p-12f, 1.0f};
  EXPECT_EQ(sumOfSquares(reversed), 0x1.000002p0f);
  EXPECT_EQ(sumOfSquares(std::vector<float>{}), 0.0f);
}

TEST(DotProduct, RoundsAfterEveryTerm) {
  // 3 x 1 = 3, then 3 + 2^-23 twice: at an ulp of 2^-22 each is a tie to the even 3. The exact
  // sum 3 + 2^-22 is a float.
  const std::vector<float> u{3.0f, 1.0f, 1.0f};
  const std::vector<float> x{1.0f, 0x1p-23f, 0x1p-23f};
  EXPECT_EQ(dotProduct(u, x), 3.0f);
  // The same terms from the small end: 2^-22 + 3 = 3 + 2^-22.
  EXPECT_EQ(dotProduct(std::vector<float>{1.0f, 1.0f, 3.0f}, std::vector<float>{0x1p-23f, 0x1p-23f, 1.0f}),
            0x1.800002p1f);
}

TEST(SubtractMultiple, EachEntryIsOneRoundingOfTheExactValue) {
  // 1 - (1 - 2^-18)(-(1 + 2^-18) 2^-24) = 1 + 2^-24 - 2^-60: just below a midpoint, so 1;
  // (1 + 2^-23) - ... = 1 + 2^-23 + 2^-24 - 2^-60: below the midpoint, 1 + 2^-23 (a double
  // evaluation would land on the midpoint and tie up to 1 + 2^-22).
  std::vector<float> x{1.0f, 0x1.000002p0f, 5.0f};
  const std::vector<float> u{0x1.ffff8p-1f, 0x1.ffff8p-1f, 2.0f};
  subtractMultiple(x, u, -0x1.00004p-24f);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_EQ(x[1], 0x1.000002p0f);
  EXPECT_EQ(x[2], 5.0f);  // 5 + 2^-23 is within half an ulp (2^-21) of 5
}

TEST(Reflection, ScalesEachColumnAndSumsTheSquaresOfTheChosenOne) {
  // u = (1, 1), beta = 1: t = 1 x (u'c); c - u t. Column 1 (3, 5): t = 8, (-5, -3).
  // Column 2 (1, 2^-24): u'c = 1 + 2^-24, which ties to 1: t = 1, (0, 2^-24 - 1), the latter
  // exactly -(1 - 2^-24). The right-hand side (2, 2): t = 4, (-2, -2). Column 3 is beyond the
  // block's count and stays.
  const std::vector<float> u{1.0f, 1.0f};
  std::vector<float> columns{3.0f, 5.0f, 99.0f, 1.0f, 0x1p-24f, 99.0f, 7.0f, 7.0f};
  std::vector<float> rhs{2.0f, 2.0f};
  const ColumnBlock blocks[] = {{columns, 3, 2}, {rhs, 2, 1}};
  std::vector<float> scales(3);
  reflectorScales(u, 1.0f, blocks, scales);
  EXPECT_EQ(scales, (std::vector<float>{8.0f, 1.0f, 4.0f}));
  // The sum of squares of column 1 after the update: 25 + 9.
  EXPECT_EQ(applyReflectorScales(u, blocks, scales, 0), 34.0f);
  EXPECT_EQ(columns, (std::vector<float>{-5.0f, -3.0f, 99.0f, 0.0f, -0x1.fffffep-1f, 99.0f, 7.0f, 7.0f}));
  EXPECT_EQ(rhs, (std::vector<float>{-2.0f, -2.0f}));
  // Counted through the blocks: number 2 is the right-hand side, (-2 - 1 x 1)^2 + ... after a
  // second update with the same scales: (-2 - 4)^2 + (-2 - 4)^2 = 72.
  EXPECT_EQ(applyReflectorScales(u, blocks, scales, 2), 72.0f);
  EXPECT_EQ(applyReflectorScales(u, blocks, scales, kNoColumn), 0.0f);
}

TEST(MinusRowProducts, WalksTheRowWithItsStride) {
  // Row entries at 0, 3, 6: 2, 4, 0.5; x = 1, 1, 2: 10 - 2 - 4 - 1 = 3. The entries between
  // belong to other rows and must not count.
  const std::vector<float> row{2.0f, 100.0f, 100.0f, 4.0f, 100.0f, 100.0f, 0.5f};
  const std::vector<float> x{1.0f, 1.0f, 2.0f};
  EXPECT_EQ(minusRowProducts(10.0f, row, 3, x), 3.0f);
  // Rounded after every term: 1 - 2^-25 - 2^-25. Each subtraction of 2^-25 from 1 is a tie
  // (ulp below 1 is 2^-24) and goes to even 1; exactly it would be 1 - 2^-24.
  const std::vector<float> small{0x1p-25f, 0x1p-25f};
  const std::vector<float> one{1.0f, 1.0f};
  EXPECT_EQ(minusRowProducts(1.0f, small, 1, one), 1.0f);
  EXPECT_EQ(minusRowProducts(7.0f, small, 1, std::vector<float>{}), 7.0f);
}

}  // namespace
}  // namespace lcfit
