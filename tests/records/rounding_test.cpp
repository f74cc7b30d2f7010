// Each step is evaluated whole in the extended format and rounded once. The cases are chosen so
// that the tempting shortcuts give other bits: evaluating in double (which rounds a float plus a
// product to 53 bits first), or rounding an intermediate to float. The expected values are the
// exact results rounded to the destination, worked out in the comments.

#include "records/rounding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include "tests/case_names.h"

namespace lcfit {
namespace {

struct FloatStep {
  std::string name;
  std::function<float()> evaluate;
  float expected;
};

void PrintTo(const FloatStep& c, std::ostream* os) { *os << c.name; }

class FloatSteps : public ::testing::TestWithParam<FloatStep> {};

TEST_P(FloatSteps, RoundOnceFromTheExactValue) {
  const float got = GetParam().evaluate();
  EXPECT_EQ(std::memcmp(&got, &GetParam().expected, sizeof got), 0)
      << std::hexfloat << got << " expected " << GetParam().expected;
}

// (1 - 2^-18) x (1 + 2^-18) 2^-24 = 2^-24 - 2^-60: exact in extended, but a double sum with
// 1 + 2^-23 lands on the float midpoint 1 + 2^-23 + 2^-24 and ties up to 1 + 2^-22.
constexpr float kBelowHalf = 0x1.ffff8p-1f;
constexpr float kAboveHalf = 0x1.00004p-24f;

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatSteps,
    ::testing::Values(
        FloatStep{"sum_ties_to_even", [] { return rounded::sum(1.0f, 0x1p-24f); }, 1.0f},
        // 1 + 2^-23 - 2^-24 = 1 + 2^-24, midway between 1 and 1 + 2^-23: the even 1.
        FloatStep{"difference_ties_to_even",
                  [] { return rounded::difference(0x1.000002p0f, 0x1p-24f); }, 1.0f},
        // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24, a float midpoint: ties to even.
        FloatStep{"product_ties_to_even", [] { return rounded::product(0x1.001p0f, 0x1.001p0f); },
                  0x1.002p0f},
        // 5/3 = 1.1010...b: the bits beyond the 24th are 0101..., below half: rounds down.
        FloatStep{"quotient", [] { return rounded::quotient(5.0f, 3.0f); }, 0x1.aaaaaap0f},
        FloatStep{"square_root", [] { return rounded::squareRoot(2.0f); }, 0x1.6a09e6p0f},
        FloatStep{"reciprocal", [] { return rounded::reciprocal(3.0f); }, 0x1.555556p-2f},
        FloatStep{"plus_product_not_rounded_in_double",
                  [] { return rounded::plusProduct(0x1.000002p0f, kBelowHalf, kAboveHalf); },
                  0x1.000002p0f},
        FloatStep{"minus_product_not_rounded_in_double",
                  [] { return rounded::minusProduct(0x1.000002p0f, -kBelowHalf, kAboveHalf); },
                  0x1.000002p0f},
        // 1 / (1 + 2^-12)^2 from the exact product; the rounded product 1 + 2^-11 would give
        // 0x1.ffc008p-1.
        FloatStep{"reciprocal_of_unrounded_product",
                  [] { return rounded::reciprocalOfProduct(0x1.001p0f, 0x1.001p0f); },
                  0x1.ffc006p-1f},
        // 1 + 1/(1 + 37 x 2^-20)^2; adding the rounded reciprocal would give 0x1.ffed8p0.
        FloatStep{"plus_reciprocal_of_product",
                  [] { return rounded::plusReciprocalOfProduct(1.0f, 0x1.00094p0f, 0x1.00094p0f); },
                  0x1.ffed82p0f},
        // 1 + 5/3 = 8/3; adding the rounded quotient 0x1.aaaaaap0 would give 0x1.555554p1.
        FloatStep{"plus_unrounded_quotient", [] { return rounded::plusQuotient(1.0f, 5.0f, 3.0f); },
                  0x1.555556p1f},
        // 1 + (2^-24 + 2^-60) lies above the midpoint 1 + 2^-24; adding the products one at a
        // time would tie down to 1 twice.
        FloatStep{"plus_two_unrounded_products",
                  [] { return rounded::plusTwoProducts(1.0f, 0x1p-12f, 0x1p-12f, 0x1p-30f, 0x1p-30f); },
                  0x1.000002p0f},
        // sqrt(5/7); the root of the rounded quotient would be 0x1.b0b81p-1.
        FloatStep{"root_of_unrounded_quotient", [] { return rounded::rootOfQuotient(5.0f, 7.0f); },
                  0x1.b0b80ep-1f},
        // sqrt(1/23); the root of the rounded reciprocal would be 0x1.ab099cp-3.
        FloatStep{"root_of_unrounded_reciprocal", [] { return rounded::rootOfReciprocal(23.0f); },
                  0x1.ab099ap-3f},
        // 1/sqrt(7); dividing by the rounded root would give 0x1.83092p-2.
        FloatStep{"quotient_by_unrounded_root", [] { return rounded::quotientByRoot(1.0f, 7.0f); },
                  0x1.83091ep-2f}),
    ::lcfit::testing::CaseName());

// Times and periods are doubles, and their steps are evaluated in extended too: 1 + (2^-53 +
// 2^-105) rounds to the 64-bit significand 1 + 2^-53, the midpoint between two doubles, and
// then ties to 1. Plain double addition would round once, up to 1 + 2^-52.
TEST(DoubleSteps, AreRoundedTwiceThroughExtended) {
  EXPECT_EQ(rounded::sum<double>(1.0, 0x1.0000000000001p-53), 1.0);
  EXPECT_EQ(rounded::difference<double>(1.0, -0x1.0000000000001p-53), 1.0);
  // A float destination from double operands rounds only once, from extended.
  EXPECT_EQ(rounded::product(0.1, 3.0), 0x1.333334p-2f);
}

}  // namespace
}  // namespace lcfit
