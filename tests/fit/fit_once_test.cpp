#include "fit/fit_once.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fit_fixture.h"

namespace lcfit {
namespace {

using testing::syntheticSet;

TEST(PhaseAngle, IsReducedToAFractionThatKeepsItsSign) {
  EXPECT_EQ(phaseAngle(0.0, 0.5), 0.0f);
  // A quarter of a day before T0 with a 12-hour period: half a cycle back, -3.1415926535 rounded
  // to 32 bits.
  EXPECT_EQ(phaseAngle(-0.25, 0.5), -3.1415927410125732f);
  // Many cycles away the fraction is formed in 64 bits, so the angle keeps its precision: a
  // quarter cycle, 1.57079632675 rounded to 32 bits.
  EXPECT_EQ(phaseAngle(40000.125, 0.5), 1.5707963705062866f);
}

TEST(DesignMatrix, HoldsZeroPointAndHarmonicColumnsDividedByTheUncertainty) {
  ObservationSet set = syntheticSet({{3, 10.0f}, {2, 11.0f}}, 24.0, 0.3f, 0.1f);
  set.observations[0].centredTime = 0.0;  // at T0: sine 0, cosine 1
  set.observations[4].uncertainty = 0.02f;
  FitTables tables;
  ASSERT_TRUE(reserveFitTables(tables, 5, 4));
  tables.designMatrix.assign(20, 99.0f);
  buildDesignMatrix(set, 1, 1.0, tables);
  const auto entry = [&](int row, int column) { return tables.designMatrix[(column - 1) * 5 + row - 1]; };
  // 1 / 0.01f = 100.0000022 and 1 / 0.02f = 50.0000011 round to 100 and 50.
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(entry(row, 1), 100.0f);
    EXPECT_EQ(entry(row, 2), 0.0f);
  }
  EXPECT_EQ(entry(4, 1), 0.0f);
  EXPECT_EQ(entry(4, 2), 100.0f);
  EXPECT_EQ(entry(5, 2), 50.0f);
  EXPECT_EQ(entry(1, 3), 0.0f);
  EXPECT_EQ(entry(1, 4), 100.0f);
  // Observation 2 lies 0.263 days before T0: phi = -0.263 x 6.283185307 = -1.6524777 (32 bits),
  // sin phi = -0.99666595 (32 bits), divided by 0.01f.
  EXPECT_EQ(phaseAngle(set.observations[1].centredTime, 1.0), -1.652477741241455f);
  EXPECT_EQ(entry(2, 3), -99.66659545898438f);
  EXPECT_EQ(tables.rightHandSide[4], set.observations[4].weightedMagnitude);
}

TEST(FitOnce, RecoversANoiseFreeLightCurve) {
  const ObservationSet set = syntheticSet({{40, 10.0f}, {30, 11.5f}}, 10.0, 0.3f, -0.2f);
  FitSettings settings;
  settings.fitOrder = 2;
  FitTables tables;
  FitSolution solution;
  const FitResult result = fitOnce(set, settings, tables, solution);
  ASSERT_EQ(result.status, 0);
  ASSERT_TRUE(solution.valid);
  EXPECT_EQ(solution.parameterCount, 6);
  EXPECT_EQ(solution.degreesOfFreedom, 64.0f);
  const float expected[] = {10.0f, 11.5f, 0.3f, -0.2f, 0.0f, 0.0f};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(solution.coefficients[j], expected[j], 2e-4) << j;
  // Worked out with the solver of tools/reference_model.py, which follows every rounding of the
  // extended format in exact rational arithmetic: residual sum of squares 5.7388672e-7, so
  // DSP = sqrt(RSS / 64) with the quotient kept in extended precision until the root is rounded,
  // PE = DSP x weightedMeanError (0.0011952285), scaled PE = PE x (1 + 0.5 / 64).
  EXPECT_EQ(solution.DSP, 9.469413635088131e-05f);
  EXPECT_EQ(solution.PE, 1.1318113735114821e-07f);
  EXPECT_EQ(result.scaledPE, 1.1406536515323751e-07f);

  // The same fit again gives identical results: nothing is carried between fits.
  FitSolution again;
  ASSERT_EQ(fitOnce(set, settings, tables, again).status, 0);
  EXPECT_EQ(again.coefficients, solution.coefficients);
  EXPECT_EQ(again.DSP, solution.DSP);
}

TEST(FitOnce, OrderZeroFitsOnlyTheZeroPoints) {
  ObservationSet set = syntheticSet({{4, 10.0f}, {3, 12.0f}}, 10.0, 0.0f, 0.0f);
  set.observations[0].magnitude = 10.4f;
  set.observations[0].weightedMagnitude = static_cast<float>(static_cast<long double>(10.4f) / 0.01f);
  FitSettings settings;
  settings.fitOrder = 0;
  FitTables tables;
  FitSolution solution;
  ASSERT_EQ(fitOnce(set, settings, tables, solution).status, 0);
  EXPECT_EQ(solution.parameterCount, 2);
  EXPECT_NEAR(solution.coefficients[0], 10.1f, 1e-5);
  EXPECT_NEAR(solution.coefficients[1], 12.0f, 1e-5);
}

TEST(FitOnce, TooFewObservationsLeaveTheLastSolution) {
  const ObservationSet set = syntheticSet({{3, 10.0f}}, 10.0, 0.1f, 0.1f);
  FitSettings settings;  // order 4: 9 parameters for 3 observations
  FitTables tables;
  FitSolution solution;
  solution.coefficients = {1.0f, 2.0f};
  solution.DSP = 0.5f;
  solution.PE = 0.25f;
  const FitResult result = fitOnce(set, settings, tables, solution);
  EXPECT_EQ(result.status, -2);
  EXPECT_EQ(solution.parameterCount, 9);
  EXPECT_FALSE(solution.valid);
  EXPECT_EQ(solution.coefficients, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(solution.PE, 0.25f);
}

TEST(FitOnce, NoDegreesOfFreedomStillFitsWithNonFiniteScatter) {
  const ObservationSet set = syntheticSet({{3, 10.0f}}, 10.0, 0.1f, 0.1f);
  FitSettings settings;
  settings.fitOrder = 1;  // 3 parameters for 3 observations
  FitTables tables;
  FitSolution solution;
  const FitResult result = fitOnce(set, settings, tables, solution);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(solution.degreesOfFreedom, 0.0f);
  EXPECT_FALSE(std::isfinite(solution.DSP));
  EXPECT_FALSE(std::isfinite(result.scaledPE));
}

TEST(FitOnce, NegativeParameterCountIsAnEmptyMatrix) {
  const ObservationSet set = syntheticSet({{5, 10.0f}}, 10.0, 0.1f, 0.1f);
  FitSettings settings;
  settings.fitOrder = -1;  // 1 + 2 x (-1) = -1 parameters
  FitTables tables;
  FitSolution solution;
  EXPECT_EQ(fitOnce(set, settings, tables, solution).status, -1);
}

}  // namespace
}  // namespace lcfit
