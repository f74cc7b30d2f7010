// Output editing of single values: Aw, Iw and Fw.d, and the exact decimal digits behind Fw.d.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "records/edit.h"
#include "records/exact_decimal.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

struct RealCase {
  double value;
  int width;
  int decimals;
  const char* text;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.value << " F" << c.width << '.' << c.decimals; }

class RealOutput : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealOutput, WritesRoundedRightJustifiedText) {
  const RealCase& c = GetParam();
  EXPECT_EQ(edit::formatReal(c.value, c.width, c.decimals), c.text)
      << c.value << " F" << c.width << "." << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealOutput,
    ::testing::Values(
        // The documented examples.
        RealCase{0.5, 8, 4, "   .5000"}, RealCase{-0.25, 7, 3, "  -.250"}, RealCase{0.0, 7, 4, "  .0000"},
        RealCase{1000.0, 8, 4, "********"}, RealCase{0.00004, 7, 4, "  .0000"},
        RealCase{-0.00004, 7, 4, "  .0000"},
        // A tie in the exact binary value goes away from zero (printf would give .062 and .12).
        RealCase{0.0625, 7, 3, "   .063"}, RealCase{0.125, 5, 2, "  .13"}, RealCase{-0.125, 5, 2, " -.13"},
        RealCase{2.5, 4, 0, "  3."}, RealCase{-2.5, 4, 0, " -3."},
        // Decimal literals that are not ties in binary: 1.005 is 1.00499999..., 0.045 is 0.0449999...
        RealCase{1.005, 5, 2, " 1.00"}, RealCase{0.045, 5, 2, "  .04"},
        // d = 0 keeps a zero integer part as "0.", and its sign only when the rounding is not zero.
        RealCase{0.4, 3, 0, " 0."}, RealCase{-0.4, 3, 0, " 0."}, RealCase{-0.5, 4, 0, " -1."},
        RealCase{0.0, 2, 0, "0."},
        // Carries run into the integer part and can make the text too wide.
        RealCase{9.9996, 6, 3, "10.000"}, RealCase{0.9996, 4, 3, "****"}, RealCase{0.9996, 5, 3, "1.000"},
        RealCase{0.99996, 5, 4, "*****"}, RealCase{-999.5, 6, 1, "-999.5"}, RealCase{-1000.0, 6, 1, "******"},
        // Exactly the width, and a minus sign that tips it over.
        RealCase{12.5, 4, 1, "12.5"}, RealCase{-12.5, 4, 1, "****"}, RealCase{-0.5, 4, 3, "****"},
        RealCase{-0.5, 5, 3, "-.500"},
        // Whole numbers above 2^53 and values far outside the field.
        RealCase{1152921504606846976.0, 22, 0, "  1152921504606846976."}, RealCase{1e300, 8, 4, "********"},
        RealCase{123456789.0, 12, 2, "123456789.00"},
        // The exact value of 0.1 has ...0000055511... at decimals 17 onwards.
        RealCase{0.1, 20, 18, " .100000000000000006"}, RealCase{0.1, 19, 17, " .10000000000000001"},
        // Subnormals are tiny, not special.
        RealCase{5e-324, 7, 4, "  .0000"}, RealCase{-5e-324, 7, 4, "  .0000"},
        // Not finite: asterisks.
        RealCase{std::numeric_limits<double>::infinity(), 7, 3, "*******"},
        RealCase{-std::numeric_limits<double>::infinity(), 4, 1, "****"},
        RealCase{std::numeric_limits<double>::quiet_NaN(), 5, 2, "*****"}),
    ::lcfit::testing::CaseName());

TEST(RealOutput, FloatIsWrittenFromItsOwnBinaryValue) {
  // 0.1f is 0.100000001490116..., 0.7f is 0.699999988079071...
  EXPECT_EQ(edit::formatReal(0.1f, 9, 7), " .1000000");
  EXPECT_EQ(edit::formatReal(0.1f, 12, 10), " .1000000015");
  EXPECT_EQ(edit::formatReal(0.7f, 12, 10), " .6999999881");
}

struct IntegerCase {
  std::int32_t value;
  int width;
  const char* text;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.value << " I" << c.width; }

class IntegerOutput : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerOutput, WritesRightJustifiedDigits) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(edit::formatInteger(c.value, c.width), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerOutput,
                         ::testing::Values(IntegerCase{12, 5, "   12"}, IntegerCase{-5, 3, " -5"},
                                           IntegerCase{0, 1, "0"}, IntegerCase{99, 2, "99"},
                                           IntegerCase{100, 2, "**"}, IntegerCase{-10, 2, "**"},
                                           IntegerCase{-9, 2, "-9"},
                                           IntegerCase{std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
                                           IntegerCase{std::numeric_limits<std::int32_t>::min(), 10, "**********"}),
    ::lcfit::testing::CaseName());

// The digits worked out in 128-bit integers are those of the exact decimal expansion: random
// doubles and floats of every magnitude, ties of the exact binary value at every number of
// decimals (odd / 2^(d+1) at d decimals) and their neighbours on either side, at 0 to 25
// decimals (beyond 22 and for large values the expansion itself is taken).
TEST(RoundedDigits, IntegerArithmeticGivesTheDigitsOfTheExactExpansion) {
  std::mt19937_64 random(20270102);
  std::vector<double> values = {0.0, 0.5, 1.0, 0.125, 0.0625, 2.5, 1.005, 0.045, 0.1, 9.9996, 0.9996,
                                5e-324, std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                static_cast<double>(std::numeric_limits<float>::max()),
                                static_cast<double>(std::numeric_limits<float>::denorm_min()), 0x1p53, 0x1p74,
                                0x1p127, 0x1p-75, 0x1p-128};
  for (int i = 0; i < 20000; ++i) {
    // Every exponent of a double, and a float's own value.
    const double fraction = std::ldexp(static_cast<double>(random() >> 11), -53);
    const int exponent = static_cast<int>(random() % 2100) - 1075;
    const double value = std::ldexp(0.5 + fraction / 2, exponent);
    values.push_back(value);
    values.push_back(static_cast<double>(static_cast<float>(value)));
    // Magnitudes the program writes most: floats near 1 to 10^6.
    values.push_back(static_cast<double>(static_cast<float>(std::ldexp(1.0 + fraction, static_cast<int>(random() % 40) - 20))));
  }
  for (int d = 0; d <= 22; ++d) {
    for (int i = 0; i < 200; ++i) {
      const double tie = std::ldexp(static_cast<double>((random() >> 24) | 1), -(d + 1));
      values.push_back(tie);
      values.push_back(std::nextafter(tie, 0.0));
      values.push_back(std::nextafter(tie, 1e300));
    }
  }
  std::size_t compared = 0;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    for (int decimals = 0; decimals <= 25; ++decimals) {
      if (std::fabs(value) > 1e40 && decimals > 3) continue;  // the expansion of huge values is slow
      ASSERT_EQ(edit::roundedDigits(value, decimals), edit::roundedDigitsOfExpansion(value, decimals))
          << std::hexfloat << value << " at " << decimals << " decimals";
      ++compared;
    }
  }
  EXPECT_GT(compared, 1'000'000u);
}

TEST(AlphaOutput, ShortValuesAreRightJustifiedLongOnesCut) {
  EXPECT_EQ(edit::formatAlpha("AB", 5), "   AB");
  EXPECT_EQ(edit::formatAlpha("ABC", 3), "ABC");
  EXPECT_EQ(edit::formatAlpha("ABCDEF", 3), "ABC");
  EXPECT_EQ(edit::formatAlpha("", 2), "  ");
  EXPECT_EQ(edit::formatAlpha("LABEL  ", 12), "     LABEL  ");
}

// Expected digits worked out with arbitrary-precision decimal arithmetic.
TEST(ExactDecimalDigits, GivesEveryDigitOfTheBinaryValue) {
  const DecimalDigits tenth = exactDecimalDigits(0.1);
  EXPECT_EQ(tenth.integerPart, "");
  EXPECT_EQ(tenth.fractionPart, "1000000000000000055511151231257827021181583404541015625");

  const DecimalDigits tenthFloat = exactDecimalDigits(0.1f);
  EXPECT_EQ(tenthFloat.fractionPart, "100000001490116119384765625");

  const DecimalDigits mixed = exactDecimalDigits(1.005);
  EXPECT_EQ(mixed.integerPart, "1");
  EXPECT_EQ(mixed.fractionPart, "00499999999999989341858963598497211933135986328125");

  const DecimalDigits whole = exactDecimalDigits(1152921504606846976.0);
  EXPECT_EQ(whole.integerPart, "1152921504606846976");
  EXPECT_EQ(whole.fractionPart, "");

  EXPECT_EQ(exactDecimalDigits(0.0).integerPart, "");
  EXPECT_EQ(exactDecimalDigits(0.0).fractionPart, "");
}

TEST(ExactDecimalDigits, SmallestSubnormalHas1074FractionDigits) {
  const DecimalDigits tiny = exactDecimalDigits(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.integerPart, "");
  ASSERT_EQ(tiny.fractionPart.size(), 1074u);
  EXPECT_EQ(tiny.fractionPart.substr(0, 327), std::string(323, '0') + "4940");
  EXPECT_EQ(tiny.fractionPart.substr(1074 - 20), "19718265533447265625");
}

TEST(ExactDecimalDigits, LargestDoubleHas309IntegerDigits) {
  const DecimalDigits largest = exactDecimalDigits(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.integerPart.size(), 309u);
  EXPECT_EQ(largest.integerPart.substr(0, 17), "17976931348623157");
  EXPECT_EQ(largest.fractionPart, "");
}

}  // namespace
}  // namespace lcfit
