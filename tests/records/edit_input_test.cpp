// Input conversion of one Iw, Fw.d or Aw field.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "records/edit.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

struct IntegerCase {
  const char* field;
  std::optional<std::int32_t> value;  // nothing: conversion failure
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class IntegerInput : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerInput, ConvertsTheField) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(edit::readInteger(c.field), c.value) << '"' << c.field << '"';
}

constexpr std::optional<std::int32_t> kFails = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerInput,
    ::testing::Values(
        // Leading blanks and tabs are skipped; later ones are zeros.
        IntegerCase{"", 0}, IntegerCase{"     ", 0}, IntegerCase{"   12", 12}, IntegerCase{"12", 12},
        IntegerCase{"12   ", 12000}, IntegerCase{"5    ", 50000}, IntegerCase{"1 2", 102},
        IntegerCase{"\t12", 12}, IntegerCase{"1\t2", 102}, IntegerCase{" \t 7", 7},
        // Signs.
        IntegerCase{"   -5", -5}, IntegerCase{"+7", 7}, IntegerCase{"- 5", -5}, IntegerCase{"-", 0},
        IntegerCase{"+", 0}, IntegerCase{"-0", 0},
        // Range of a 32-bit integer.
        IntegerCase{"99999", 99999}, IntegerCase{"2147483647", 2147483647},
        IntegerCase{"-2147483648", std::numeric_limits<std::int32_t>::min()}, IntegerCase{"2147483648", kFails},
        IntegerCase{"-2147483649", kFails}, IntegerCase{"99999999999", kFails},
        IntegerCase{"999999999999999999999999", kFails},
        // Characters that cannot stand in an integer field.
        IntegerCase{"x", kFails}, IntegerCase{"12x", kFails}, IntegerCase{"1.5", kFails}, IntegerCase{"1E2", kFails},
        IntegerCase{"1-2", kFails}, IntegerCase{"--1", kFails}, IntegerCase{"5 -", kFails}),
    ::lcfit::testing::CaseName());

struct RealCase {
  const char* field;
  int decimals;
  std::optional<double> value;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << '"' << c.field << "\" d=" << c.decimals; }

class DoubleInput : public ::testing::TestWithParam<RealCase> {};

TEST_P(DoubleInput, ConvertsTheField) {
  const RealCase& c = GetParam();
  EXPECT_EQ(edit::readDouble(c.field, c.decimals), c.value) << '"' << c.field << "\" d=" << c.decimals;
}

constexpr std::optional<double> kRealFails = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleInput,
    ::testing::Values(
        RealCase{"", 5, 0.0}, RealCase{"          ", 5, 0.0}, RealCase{"8.5", 5, 8.5},
        // Implied decimals: the last d digits of a field without a point are the fraction, and
        // blanks inside the record are zeros.
        RealCase{"    85    ", 5, 8.5}, RealCase{"    85", 5, 0.00085}, RealCase{"  12 ", 3, 0.12},
        RealCase{"   12", 3, 0.012}, RealCase{"12.5", 5, 12.5}, RealCase{"1 .5", 1, 10.5},
        RealCase{" 1.5 ", 1, 1.5}, RealCase{"7\t", 0, 70.0}, RealCase{"\t\t7", 0, 7.0},
        // Exponents: a letter, or a sign straight after the digits; blanks inside are zeros.
        RealCase{"1.5-3", 5, 1.5e-3}, RealCase{"1.5+3", 5, 1500.0}, RealCase{"1.5E3", 2, 1500.0},
        RealCase{"1.5e+3", 2, 1500.0}, RealCase{"2D2", 0, 200.0}, RealCase{"2d-1", 0, 0.2},
        RealCase{"1.5 E2", 0, 150.0}, RealCase{"1E 2", 0, 100.0}, RealCase{"15E-1", 1, 0.15},
        // An exponent without digits is 0; a sign or a point alone is 0.
        RealCase{"1.5E", 0, 1.5}, RealCase{"1.5E-", 0, 1.5}, RealCase{"1.5-", 0, 1.5}, RealCase{"1E", 2, 0.01},
        RealCase{"-", 5, 0.0}, RealCase{".", 5, 0.0}, RealCase{"-.", 5, 0.0}, RealCase{"+", 2, 0.0},
        // Signs of the value.
        RealCase{"   -5", 0, -5.0}, RealCase{"-1.25", 0, -1.25}, RealCase{"+2.5", 3, 2.5},
        // Range: only overflow fails; underflow gives zero or a subnormal.
        RealCase{"1E999", 0, kRealFails}, RealCase{"-1E999", 0, kRealFails},
        RealCase{"1E99999999999999999999", 0, kRealFails}, RealCase{"1E-999", 0, 0.0},
        RealCase{"1E-99999999999999999999", 0, 0.0}, RealCase{"4.9E-324", 0, 4.9e-324},
        RealCase{"1.7976931348623157E308", 0, 1.7976931348623157e308},
        // Anything else in the field.
        RealCase{"x", 5, kRealFails}, RealCase{"12x", 5, kRealFails}, RealCase{"1.2.3", 5, kRealFails},
        RealCase{"E5", 0, kRealFails}, RealCase{"-E5", 0, kRealFails}, RealCase{"+-1", 0, kRealFails},
        RealCase{"1.5E3.2", 0, kRealFails}, RealCase{"1.5E3-2", 0, kRealFails}, RealCase{"1EE2", 0, kRealFails},
        RealCase{"1..5", 0, kRealFails}),
    ::lcfit::testing::CaseName());

TEST(DoubleInput, IsCorrectlyRoundedFromTheDecimalText) {
  // Computing 85 * 1e-5 or 15 / 10^4 in binary would not always land on the nearest double.
  EXPECT_EQ(edit::readDouble("85", 5), 0.00085);
  EXPECT_EQ(edit::readDouble("52171.85654", 5), 52171.85654);
  EXPECT_EQ(edit::readDouble("5217185654", 5), 52171.85654);
  EXPECT_EQ(edit::readDouble("0.1", 0), 0.1);
  EXPECT_EQ(edit::readDouble("123456789012345678901234567890", 10), 12345678901234567890.1234567890);
}

TEST(FloatInput, IsRoundedStraightToFloat) {
  // 1.0000000596046448 lies just above the midpoint 1 + 2^-24 between two floats. As a double it
  // becomes that midpoint exactly, and rounding the double to float would then give 1.
  const std::optional<float> value = edit::readFloat("1.0000000596046448", 0);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(static_cast<float>(1.0000000596046448), 1.0f);

  EXPECT_EQ(edit::readFloat("15.601", 3), 15.601f);
  EXPECT_EQ(edit::readFloat("0.007", 3), 0.007f);
  EXPECT_EQ(edit::readFloat("     10.00", 2), 10.0f);
  EXPECT_EQ(edit::readFloat("  1000", 2), 10.0f);
}

TEST(FloatInput, RangeIsThatOfFloat) {
  EXPECT_EQ(edit::readFloat("1E39", 0), std::nullopt);
  EXPECT_EQ(edit::readDouble("1E39", 0), 1e39);
  EXPECT_EQ(edit::readFloat("1E999", 0), std::nullopt);
  EXPECT_EQ(edit::readFloat("3.4028235E38", 0), std::numeric_limits<float>::max());
  // Beyond the midpoint between the largest float and 2^128 the value rounds to infinity.
  EXPECT_EQ(edit::readFloat("3.4028236E38", 0), std::nullopt);
  // Underflow: a subnormal, and zero below half the smallest one.
  const std::optional<float> subnormal = edit::readFloat("1E-40", 0);
  ASSERT_TRUE(subnormal);
  EXPECT_GT(*subnormal, 0.0f);
  EXPECT_LT(*subnormal, std::numeric_limits<float>::min());
  EXPECT_EQ(*subnormal, 1e-40f);
  EXPECT_EQ(edit::readFloat("1E-50", 0), 0.0f);
  EXPECT_EQ(edit::readFloat("x", 0), std::nullopt);
}

TEST(AlphaInput, TakesTheRightmostCharactersOrPadsWithBlanks) {
  EXPECT_EQ(edit::readAlpha("ABCDEFGHIJKL", 16), "ABCDEFGHIJKL    ");  // A12 into 16 characters
  EXPECT_EQ(edit::readAlpha("ABCDEFGHIJKLMNOP", 12), "EFGHIJKLMNOP");  // A16 into 12 characters
  EXPECT_EQ(edit::readAlpha("AB", 2), "AB");
  EXPECT_EQ(edit::readAlpha("", 3), "   ");
  EXPECT_EQ(edit::readAlpha("1,2", 3), "1,2");  // commas are text here
}

}  // namespace
}  // namespace lcfit
