#include "output/solution_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "output_test_support.h"

namespace lcfit {
namespace {

using testing::lines;

// Two light curves of 3 and 2 observations, T0 45000.5, default settings.
class SolutionReportTest : public ::testing::Test {
 protected:
  SolutionReportTest() {
    set.T0 = 45000.5;
    for (int i = 0; i < 5; ++i) set.observations.push_back(testing::observationAt(set.T0, 0.1 * i, 12.0f, 0.02f));
    set.lightCurves = {testing::lightCurve(3, "V", "0"), testing::lightCurve(2, "B", "0")};
  }

  std::string show() {
    std::ostringstream out;
    ConsoleSink console(out);
    reported = stepBackToLastFit(settings);
    writeSolutionReport(console, set, settings.fitOrder, reported, solution);
    return out.str();
  }

  ObservationSet set;
  FitSettings settings;
  FitSolution solution;
  double reported = 0.0;
};

TEST_F(SolutionReportTest, AtTheFirstPromptShowsTheStepBackAndNoSolution) {
  // The spacing control "0" gives the empty line first; with no coefficients the slash after PE
  // still ends the record, so one empty line closes the report. 10.0 - 0.01f = 9.9900000002.
  EXPECT_EQ(show(),
            "\n"
            "NLC =  2   NTOT =   5   NFIT =  4   T0 = 45000.5\n"
            "P =   9.99000   DSP =  .00000   PE = .0000000\n"
            "\n");
  EXPECT_EQ(reported, 10.0 - static_cast<double>(0.01f));
  EXPECT_EQ(settings.period, 10.0);
  EXPECT_EQ(settings.fitOrder, 4);
}

TEST_F(SolutionReportTest, AnInvalidSolutionHidesTheFiguresOfAnEarlierFit) {
  solution.coefficients = {12.5f, 13.0f};
  solution.parameterCount = 2;
  solution.DSP = 1.25f;
  solution.PE = 0.5f;
  solution.valid = false;
  const auto shown = lines(show());
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[2], "P =   9.99000   DSP =  .00000   PE = .0000000");
  EXPECT_EQ(shown[3], "");
}

TEST_F(SolutionReportTest, AfterALinearScanShowsThePeriodOfTheLastFit) {
  // Ten fits from 10.0 in steps of 0.01f leave the settings at 10.0999999978 (shown 10.10000);
  // the last fit was made at 10.0899999980, one increment earlier.
  double lastFitted = 0.0;
  for (int step = 0; step < 10; ++step) {
    lastFitted = settings.period;
    settings.period = static_cast<double>(static_cast<long double>(settings.period) +
                                          static_cast<long double>(settings.scanIncrement));
  }
  const auto shown = lines(show());
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2], "P =  10.09000   DSP =  .00000   PE = .0000000");
  EXPECT_EQ(reported, lastFitted);
  EXPECT_NEAR(settings.period, 10.1, 1e-8);
}

TEST_F(SolutionReportTest, TypedPeriodAndIncrementStepBackInDoubles) {
  settings.period = 10.1;
  settings.scanIncrement = 0.01;
  const auto shown = lines(show());
  EXPECT_EQ(shown[2].substr(0, 13), "P =  10.09000");
  // The difference of the two doubles rounds to the double nearest to 10.09.
  EXPECT_EQ(reported, 10.09);
}

TEST_F(SolutionReportTest, OrderSteppingLowersTheOrderOnEveryDisplay) {
  // Orders 2, 3 and 4 fitted: the run leaves fitOrder at 5 and the last fit has NLC + 8
  // coefficients.
  settings.scanIncrement = 0.0;
  settings.fitOrder = 5;
  solution.valid = true;
  solution.parameterCount = 10;
  solution.coefficients = {12.0f, 13.0f, 0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f, 1.0f, -1.0f};
  solution.DSP = 1.25f;
  solution.PE = 0.0125f;
  const std::string coefficients =
      "12.000013.0000  .5000 -.5000  .2500 -.2500  .1250 -.1250 1.0000-1.0000";

  auto first = lines(show());
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[1], "NLC =  2   NTOT =   5   NFIT =  4   T0 = 45000.5");
  EXPECT_EQ(first[2], "P =  10.00000   DSP = 1.25000   PE = .0125000");
  EXPECT_EQ(first[3], coefficients);
  EXPECT_EQ(settings.fitOrder, 4);
  EXPECT_EQ(reported, 10.0);

  auto second = lines(show());
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[1], "NLC =  2   NTOT =   5   NFIT =  3   T0 = 45000.5");
  EXPECT_EQ(second[3], coefficients);
  EXPECT_EQ(settings.fitOrder, 3);
}

TEST_F(SolutionReportTest, CoefficientsFillRecordsOfTenWithABlankInFront) {
  // NLC 1 and order 12: 25 coefficients i/8, i = 1..25, exact in 32 bits.
  set.lightCurves = {testing::lightCurve(5, "V", "0")};
  solution.valid = true;
  solution.parameterCount = 25;
  for (int i = 1; i <= 25; ++i) solution.coefficients.push_back(static_cast<float>(i) / 8.0f);

  MemorySink records;
  writeSolutionReport(records, set, settings.fitOrder, stepBackToLastFit(settings), solution);
  ASSERT_EQ(records.records.size(), 5u);
  EXPECT_EQ(records.records[2],
            "   .1250  .2500  .3750  .5000  .6250  .7500  .8750 1.0000 1.1250 1.2500");
  EXPECT_EQ(records.records[3],
            "  1.3750 1.5000 1.6250 1.7500 1.8750 2.0000 2.1250 2.2500 2.3750 2.5000");
  EXPECT_EQ(records.records[4], "  2.6250 2.7500 2.8750 3.0000 3.1250");
}

TEST_F(SolutionReportTest, LargeAndNegativeZeroPointsShowWhole) {
  // Without the blank in front, 14.5 would start a new page and show as 4.5000, and -2.25 as
  // 2.2500.
  solution.valid = true;
  solution.parameterCount = 2;
  solution.coefficients = {14.5f, -2.25f};
  auto shown = lines(show());
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3], "14.5000-2.2500");

  solution.coefficients = {-2.25f, 14.5f};
  shown = lines(show());
  EXPECT_EQ(shown[3], "-2.250014.5000");
}

}  // namespace
}  // namespace lcfit
