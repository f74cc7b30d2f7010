/*
 * Pins the exact text of a plot script's header, block header and trailer. Each helper runs one
 * writer against its own MemorySink and returns the captured records, so no state passes between
 * tests. Some tests compare the whole vector, which fixes the number and order of the records.
 * Others pick one record by index or from the end to look at a single field, so adding or moving a
 * record also shifts what those tests read.
 */
#include "output/plot_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output_test_support.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

std::vector<std::string> header(std::int32_t fitOrder) {
  MemorySink sink;
  writePlotHeader(sink, fitOrder);
  return sink.records;
}

std::vector<std::string> block(std::int32_t number, const std::string& label) {
  MemorySink sink;
  writeBlockHeader(sink, number, label);
  return sink.records;
}

std::vector<std::string> trailer(double T0, const std::string& title, float periodHours) {
  MemorySink sink;
  writePlotTrailer(sink, T0, title, periodHours);
  return sink.records;
}

TEST(PlotHeader, WritesFifteenLinesWithTheOrder) {
  const std::vector<std::string> expected{
      "//pos 0 0 1 1", "/ag",        "/st OFF",   "/sa m 1 2",  "/sa n 1 2",
      "/sm OFF",       "/sc ON",     "/sd ON",    "/sb OFF",    "/se x OFF",
      "/se y OFF",     "/td \"xy\"", "//abs_err", "//half_err", "//lt \" 4th Order Fit\" 2"};
  EXPECT_EQ(header(4), expected);
}

// The suffix is fixed text, so 1 gives " 1th". The order 100 needs three digits, and the two
// columns turn into asterisks without making the record longer.
TEST(PlotHeader, OrderFillsTwoColumns) {
  EXPECT_EQ(header(12).back(), "//lt \"12th Order Fit\" 2");
  EXPECT_EQ(header(1).back(), "//lt \" 1th Order Fit\" 2");
  EXPECT_EQ(header(100).back(), "//lt \"**th Order Fit\" 2");
}

TEST(BlockHeader, WritesEightLinesWithNumberAndLabel) {
  // The number has two columns after "/sa m ", so 2 is written behind an extra blank. "V" padded
  // to 12 characters keeps its trailing blanks inside the quotes.
  const std::vector<std::string> expected{
      "//nc",     "/sa m  2 2",  "/sa n 1 2",  "/sm ON", "/sc OFF", "/se y ON",
      "/td \"xye\"", "//lt \"V           \" 2"};
  EXPECT_EQ(block(2, testing::padded("V", 12)), expected);
}

TEST(BlockHeader, NumbersAboveNinetyNineDoNotFit) {
  EXPECT_EQ(block(99, testing::padded("V", 12))[1], "/sa m 99 2");
  EXPECT_EQ(block(100, testing::padded("V", 12))[1], "/sa m ** 2");
}

TEST(BlockHeader, LabelKeepsAllTwelveCharacters) {
  EXPECT_EQ(block(3, "BVRI 1998 AB").back(), "//lt \"BVRI 1998 AB\" 2");
  // Six characters before the label, twelve for it and three after it make 21, so the
  // five-character label is filled up to twelve. Only the length is checked here, not the side on
  // which the blanks are added.
  EXPECT_EQ(block(3, "  V  ").back().size(), 21u);
}

TEST(PlotTrailer, WritesFifteenLines) {
  const std::vector<std::string> expected{"//nc",
                                          "/et x \"U. T.  Hours, 2455000.5\"",
                                          "/oa g",
                                          "/oaam x ON",
                                          "/oaamm x ON",
                                          "/ogs x h",
                                          "/et y \"Relative Magnitude\"",
                                          "/orr y ON",
                                          "/oa g",
                                          "/oaam y ON",
                                          "/oaamm y ON",
                                          "/ogs y h",
                                          "/et g \"RR LYR      P = 10.25000 Hours\"",
                                          "/oll 0 0",
                                          "/og OFF"};
  // The title's three padding blanks and the three fixed blanks before "P =" make the gap of six.
  // 10.25 is exact as a float, so its digits show no rounding.
  EXPECT_EQ(trailer(55000.5, testing::padded("RR LYR", 9), 10.25f), expected);
}

struct EpochCase {
  double T0;
  const char* line;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of EpochCase.
void PrintTo(const EpochCase& c, std::ostream* os) { *os << "T0 " << c.T0; }


class TrailerEpoch : public ::testing::TestWithParam<EpochCase> {};

// F7.1 right after the digits 24: five digits before the point join them, fewer leave blanks,
// six do not fit.
TEST_P(TrailerEpoch, FollowsTheDigits24) {
  // Index 1 is the record after "//nc"; the title and period given here do not appear in it.
  EXPECT_EQ(trailer(GetParam().T0, testing::padded("X", 9), 1.0f)[1], GetParam().line);
}

// 5000.5 takes six of the seven columns and leaves one blank; 0.5 is written without a zero before
// the point and leaves five.
INSTANTIATE_TEST_SUITE_P(
    Epochs, TrailerEpoch,
    ::testing::Values(EpochCase{55000.5, "/et x \"U. T.  Hours, 2455000.5\""},
                      EpochCase{99999.5, "/et x \"U. T.  Hours, 2499999.5\""},
                      EpochCase{5000.5, "/et x \"U. T.  Hours, 24 5000.5\""},
                      EpochCase{0.5, "/et x \"U. T.  Hours, 24     .5\""},
                      EpochCase{100000.5, "/et x \"U. T.  Hours, 24*******\""}),
    ::lcfit::testing::CaseName());

TEST(PlotTrailer, TitleAndPeriodLine) {
  // F9.5: 8.519 (32-bit 8.51900005) gives two blanks and 8.51900; 1000 h needs ten columns.
  EXPECT_EQ(trailer(0.5, "ABCDEFGHI", 8.519f)[12], "/et g \"ABCDEFGHI   P =  8.51900 Hours\"");
  EXPECT_EQ(trailer(0.5, "ABCDEFGHI", 1000.0f)[12], "/et g \"ABCDEFGHI   P =********* Hours\"");
}

}  // namespace
}  // namespace lcfit
