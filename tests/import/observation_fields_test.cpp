// Numbers as observers' files write them, and whether a value fits its observation-record field.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "import/observation_fields.h"

namespace lcfit::import {
namespace {

// Table-driven checks pin down how one row's texts become an observation or a fault. Parsing of a
// single number, the fixed-width text of each field and the reduction of dates are first checked
// on their own. The tests of readObservation then run these together on a time, a magnitude and an
// uncertainty, and expect either the held values or a fault with its line, column and reason. The
// tests share no state, so they can run in any order.
struct DecimalCase {
  std::string text;
  std::optional<double> value;
};

// The whole text has to be the number: a leading blank, a trailing letter or a second point gives
// nullopt. So does 1e999, which is too large for a double, rather than infinity.
TEST(ParseDecimal, TakesPlainDecimalsOnly) {
  const DecimalCase cases[] = {
      {"7.692", 7.692},
      {"+7.692", 7.692},
      {"-0.5", -0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1.5E-3", 0.0015},
      {"2458495.693115", 2458495.693115},
      {"", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"0x1p3", std::nullopt},
      {"1,5", std::nullopt},
      {"7.6.9", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"1e999", std::nullopt},
      {" 7", std::nullopt},
      {"7a", std::nullopt},
  };
  for (const DecimalCase& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << "'" << c.text << "'";
}

// In the three optionals, nullopt means the value does not fit that field.
struct FieldCase {
  double value;
  std::optional<std::string> magnitude, uncertainty, time;
};

// Rounding comes before the width check: 99.9994 becomes 99.999 and fits six columns, while
// 99.9996 becomes 100.000, seven characters, and is refused. Below one the leading zero is
// dropped, so -0.999 fits the five columns of the uncertainty as -.999, but -1.000 needs six.
TEST(ObservationFields, HoldWhatFitsTheirWidthAfterRounding) {
  const FieldCase cases[] = {
      {99.999, "99.999", std::nullopt, "   99.99900"},
      {99.9994, "99.999", std::nullopt, "   99.99940"},
      {99.9996, std::nullopt, std::nullopt, "   99.99960"},
      {-9.999, "-9.999", std::nullopt, "   -9.99900"},
      {-9.9996, std::nullopt, std::nullopt, "   -9.99960"},
      {9.999, " 9.999", "9.999", "    9.99900"},
      {10.0, "10.000", std::nullopt, "   10.00000"},
      {-0.999, " -.999", "-.999", "    -.99900"},
      {-1.0, "-1.000", std::nullopt, "   -1.00000"},
      {0.0, "  .000", " .000", "     .00000"},
      {99999.99999, std::nullopt, std::nullopt, "99999.99999"},
      {100000.0, std::nullopt, std::nullopt, std::nullopt},
      {-9999.99999, std::nullopt, std::nullopt, "-9999.99999"},
      {-10000.0, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(magnitudeField(c.value), c.magnitude) << c.value;
    EXPECT_EQ(uncertaintyField(c.value), c.uncertainty) << c.value;
    EXPECT_EQ(timeField(c.value), c.time) << c.value;
  }
}

TEST(ReducedTime, AddsTheOffsetThenReducesFullJulianDates) {
  // The reduction is exact: the nearest double of the date, less 2,400,000.
  EXPECT_EQ(reducedTime(2458495.693115, 0.0), 2458495.693115 - 2400000.0);
  EXPECT_EQ(timeField(reducedTime(2458495.693115, 0.0)), "58495.69312");
  // The limit itself is not reduced, so exactly 2400000 comes back unchanged.
  EXPECT_EQ(reducedTime(2400000.0, 0.0), 2400000.0);  // only dates above it are full dates
  EXPECT_EQ(timeField(reducedTime(2171.85654, 50000.0)), "52171.85654");
  EXPECT_EQ(reducedTime(51081.293913, 0.0), 51081.293913);
  // The offset is added first: 2171.85654 + 2450000 = 2452171.85654, which is above 2400000 and so
  // loses it again. Reducing before adding would leave the full date, too wide for the field.
  EXPECT_EQ(timeField(reducedTime(2171.85654, 2450000.0)), "52171.85654");
  EXPECT_EQ(timeField(reducedTime(123456.5, 0.0)), std::nullopt);  // not a full date, too wide
}

struct ObservationCase {
  // Aggregate order is time, magnitude, uncertainty, the same order as the places passed with it.
  FieldTexts texts;
  int faultColumn;  // 0: read
  std::string reason;
};

TEST(ReadObservation, NamesTheColumnOfTheFirstFault) {
  // The column numbers are neither consecutive nor ascending, so a fault that reported a field's
  // position among the three instead of its column in the file would not match.
  const FieldPlace places[3] = {{4, "jd"}, {2, "mag"}, {7, "err"}};
  const ObservationCase cases[] = {
      {{"2458495.5", "7.5", "0.004"}, 0, ""},
      {{"x", "7.5", "0.004"}, 4, "'x' is not a number"},
      {{"2458495.5", "", "0.004"}, 2, "no number"},
      {{"2458495.5", "nan", "0.004"}, 2, "'nan' is not a number"},
      {{"2458495.5", "7.5", "-"}, 7, "'-' is not a number"},
      {{"123456.5", "7.5", "0.004"}, 4,
       "time 123456.5 needs more than the 11 columns of the time field after reduction (at most 99999.99999 days)"},
      {{"2458495.5", "100", "0.004"}, 2, "magnitude 100 does not fit the magnitude field (-9.999 to 99.999)"},
      {{"2458495.5", "7.5", "99.999"}, 7, "uncertainty 99.999 does not fit the uncertainty field (-0.999 to 9.999)"},
  };
  for (const ObservationCase& c : cases) {
    const auto read = readObservation(c.texts, places, 0.0, 12);
    if (c.faultColumn == 0) {
      // std::get throws if the result holds a fault, so an unexpected refusal still fails the
      // test.
      const auto& observation = std::get<ImportedObservation>(read);
      EXPECT_EQ(observation.time, 58495.5);
      EXPECT_EQ(observation.magnitude, 7.5);
      EXPECT_EQ(observation.uncertainty, 0.004);
      EXPECT_EQ(observation.line, 12);
      continue;
    }
    // The assertion has to come before std::get, which would throw on an observation and lose the
    // reason printed here.
    ASSERT_TRUE(std::holds_alternative<LineFault>(read)) << c.reason;
    const LineFault& fault = std::get<LineFault>(read);
    EXPECT_EQ(fault.line, 12);
    EXPECT_EQ(fault.column, c.faultColumn);
    EXPECT_EQ(fault.reason, c.reason);
    EXPECT_EQ(describeFault("F.csv", fault),
              "F.csv, line 12, column " + std::to_string(c.faultColumn) + " (" + fault.columnName + "): " + c.reason);
  }
}

// An uncertainty of zero or below says none was given, whatever its value (lcfit fits 0.010 for
// every one): one below the field's -0.999 is held as 0, where -0.5 is kept and -1 was refused.
TEST(ReadObservation, EveryUncertaintyAtOrBelowZeroIsNoneGiven) {
  const FieldPlace places[3] = {{1, "t"}, {2, "m"}, {3, "e"}};
  // Only the first element names std::pair; the type of the list is deduced from it, and the bare
  // braces after it convert to that type.
  for (const auto& [text, held] : {std::pair{"0", 0.0}, {"-0.5", -0.5}, {"-0.999", -0.999}, {"-1", 0.0},
                                   {"-1.302", 0.0}, {"-1e30", 0.0}}) {
    const auto read = readObservation({"2458495.5", "7.5", text}, places, 0.0, 3);
    ASSERT_TRUE(std::holds_alternative<ImportedObservation>(read)) << text;
    EXPECT_EQ(std::get<ImportedObservation>(read).uncertainty, held) << text;
  }
}

// The uncertainty field has three decimals: a positive value below 0.0005 would be written as
// .000, which lcfit takes for no uncertainty. A floor raises every positive value below it.
TEST(ReadObservation, AnUncertaintyThatVanishesInItsFieldIsAFaultUnlessAFloorRaisesIt) {
  const FieldPlace places[3] = {{1, "t"}, {2, "m"}, {3, "e"}};
  // One row per uncertainty text and floor; the time and magnitude stay valid, so a fault can only
  // come from column 3.
  struct FloorCase {
    std::string_view uncertainty;
    std::optional<double> floor;
    std::optional<double> written;  // nothing: a fault of column 3
  };
  // A floor of 0.002 lifts 0.0004 and 0.001 to 0.002 and leaves 0.003 alone. Zero and -0.5 mean
  // none given, so they must not be lifted into a real uncertainty.
  const FloorCase cases[] = {
      {"0.0004999", std::nullopt, std::nullopt}, {"1e-9", std::nullopt, std::nullopt},
      {"0.0005", std::nullopt, 0.0005},           {"0", std::nullopt, 0.0},
      {"-0.0001", std::nullopt, -0.0001},         {"0.0004", 0.002, 0.002},
      {"0.001", 0.002, 0.002},                    {"0.003", 0.002, 0.003},
      {"0", 0.002, 0.0},                          {"-0.5", 0.002, -0.5},
  };
  for (const FloorCase& c : cases) {
    const auto read = readObservation({"100.5", "9.5", c.uncertainty}, places, 0.0, 4, c.floor);
    if (!c.written) {
      ASSERT_TRUE(std::holds_alternative<LineFault>(read)) << c.uncertainty;
      EXPECT_EQ(std::get<LineFault>(read).column, 3);
      EXPECT_TRUE(std::get<LineFault>(read).valueDoesNotFit);
      // Leaving the iteration here keeps the dereference of the empty optional below from being
      // reached.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ImportedObservation>(read)) << c.uncertainty;
    EXPECT_EQ(std::get<ImportedObservation>(read).uncertainty, *c.written) << c.uncertainty;
  }
  // Rounding happens only in the field's text: the observation above still holds 0.0005, while the
  // field shows .001.
  EXPECT_EQ(uncertaintyField(0.0005), " .001");
  EXPECT_TRUE(vanishesInField(0.0004999));
  // Zero also prints as .000 but does not count as vanishing, since no positive value is lost.
  EXPECT_FALSE(vanishesInField(0.0));
}

}  // namespace
}  // namespace lcfit::import
