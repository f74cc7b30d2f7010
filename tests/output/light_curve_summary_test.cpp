/*
 * Checks how one light curve's sums become the figures DSP and PE, and how those are printed with
 * the mean magnitude. The scatter tests call the calculation directly. The fixture tests pass a
 * scatter, given or calculated, to the writer and compare whole records, so column widths and
 * padding count too.
 */
#include "output/light_curve_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output_test_support.h"

namespace lcfit {
namespace {

TEST(LightCurveScatter, OwnScatterOfSeveralObservations) {
  // S 2, W 20, NTOT 4, n 2, 2 degrees of freedom: sqrt(4 x 2 / 1 / 2) = 2, PE 2 / sqrt 20
  // = .4472135955, nearest 32-bit value .44721359.
  const LightCurveScatter scatter = lightCurveScatter({2.0f, 20.0f}, 2, 0.5f, 4, 2.0f);
  EXPECT_EQ(scatter.DSP, 2.0f);
  EXPECT_EQ(scatter.PE, 0.44721359f);
}

TEST(LightCurveScatter, EvaluatesTheRadicandLeftToRight) {
  // 5 x 3 / 2 / 4 = 1.875, not 5 x 3 / (2 / 4) = 30.
  const LightCurveScatter scatter = lightCurveScatter({3.0f, 1.0f}, 3, 0.0f, 5, 4.0f);
  EXPECT_EQ(scatter.DSP, std::sqrt(1.875f));
  // W is 1 here, so PE = DSP / sqrt W equals DSP.
  EXPECT_EQ(scatter.PE, std::sqrt(1.875f));
}

TEST(LightCurveScatter, ASingleObservationHasScatterOneAndItsOwnUncertainty) {
  // With n = 1 the divisor n - 1 would be 0, so S = 9 must not reach the result.
  const LightCurveScatter scatter = lightCurveScatter({9.0f, 2500.0f}, 1, 0.02f, 10, 3.0f);
  EXPECT_EQ(scatter.DSP, 1.0f);
  EXPECT_EQ(scatter.PE, 0.02f);
}

TEST(LightCurveScatter, NoDegreesOfFreedomGiveNonFiniteFigures) {
  // 4 x 2 / 1 / 0 is infinite.
  EXPECT_FALSE(std::isfinite(lightCurveScatter({2.0f, 20.0f}, 2, 0.5f, 4, 0.0f).DSP));
  // With S = 0 the radicand is 0 / 0, a NaN that must carry through to PE.
  EXPECT_FALSE(std::isfinite(lightCurveScatter({0.0f, 20.0f}, 2, 0.5f, 4, 0.0f).PE));
}

// GoogleTest builds a new fixture for each test, so both sinks start empty and records[0] comes
// from that test's own write.
class LightCurveSummaryTest : public ::testing::Test {
 protected:
  void write(LightCurveScatter scatter) {
    writeLightCurveSummary(summaryFile, console, curve, 13.0f, scatter);
  }
  LightCurve curve = testing::lightCurve(2, "SECOND", "PH2");
  MemorySink summaryFile;
  MemorySink console;
};

TEST_F(LightCurveSummaryTest, WritesTheFileLineThenTheConsoleLine) {
  // DSP sqrt 10 = 3.1622777, PE 1.1180340.
  write({3.16227770f, 1.11803400f});
  ASSERT_EQ(summaryFile.records.size(), 1u);
  // The file line carries PE to three decimals and leaves DSP out.
  EXPECT_EQ(summaryFile.records[0], "PH2       13.000     1.118    SECOND      ");
  ASSERT_EQ(console.records.size(), 1u);
  EXPECT_EQ(console.records[0],
            " Phase =PH2     Mean Mag = 13.000  DSP = 3.16228  PE =1.1180340  SECOND      ");
}

TEST_F(LightCurveSummaryTest, ASingleObservationShowsDspOne) {
  write(lightCurveScatter({0.0f, 2500.0f}, 1, 0.02f, 5, 1.0f));
  EXPECT_EQ(console.records[0],
            " Phase =PH2     Mean Mag = 13.000  DSP = 1.00000  PE = .0200000  SECOND      ");
  EXPECT_EQ(summaryFile.records[0], "PH2       13.000      .020    SECOND      ");
}

TEST_F(LightCurveSummaryTest, NonFiniteFiguresShowAsAsterisks) {
  write(lightCurveScatter({2.0f, 20.0f}, 2, 0.5f, 4, 0.0f));
  // The asterisks fill each field's full width: 8 for DSP and 9 for PE here, 10 for PE in the
  // file.
  EXPECT_EQ(console.records[0],
            " Phase =PH2     Mean Mag = 13.000  DSP =********  PE =*********  SECOND      ");
  EXPECT_EQ(summaryFile.records[0], "PH2       13.000**********    SECOND      ");
}

}  // namespace
}  // namespace lcfit
