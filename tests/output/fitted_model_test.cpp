#include "output/fitted_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lcfit {
namespace {

FittedModel modelOf(const std::vector<float>& coefficients, std::int32_t lightCurves,
                    std::int32_t harmonics) {
  FittedModel model;
  model.coefficients = coefficients;
  model.zeroPointCount = lightCurves;
  model.harmonics = harmonics;
  return model;
}

TEST(FourierSum, AtPhaseZeroIsTheSumOfTheCosineCoefficients) {
  // Z1 Z2, then a(k) b(k): the sines vanish and the zero points are not part of H.
  const std::vector<float> c{12.0f, 13.0f, 7.0f, 0.5f, 7.0f, 0.25f, 7.0f, 0.125f};
  EXPECT_EQ(fourierSum(modelOf(c, 2, 3), 0.0f), 0.875f);
}

TEST(FourierSum, UsesOnlyTheReportedHarmonics) {
  const std::vector<float> c{0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  EXPECT_EQ(fourierSum(modelOf(c, 1, 2), 0.0f), 2.0f);
  EXPECT_EQ(fourierSum(modelOf(c, 1, 1), 0.0f), 1.0f);
  EXPECT_EQ(fourierSum(modelOf(c, 1, 0), 0.0f), 0.0f);
  EXPECT_EQ(fourierSum(modelOf(c, 1, -1), 0.0f), 0.0f);
}

TEST(FourierSum, RoundsTheSumTo32BitsAfterEveryHarmonic) {
  // Each of the two small terms is below half a unit in the last place of 1.0f and is lost;
  // added together first they would round 1 + 1.5 x 2^-24 up to 1 + 2^-23.
  const float small = 0.75f * std::ldexp(1.0f, -24);
  const std::vector<float> c{0.0f, 0.0f, 1.0f, 0.0f, small, 0.0f, small};
  EXPECT_EQ(fourierSum(modelOf(c, 1, 3), 0.0f), 1.0f);
}

TEST(FourierSum, HarmonicKUsesKTimesThePhase) {
  // At phi = pi/2: sin(phi) = 1 and cos(2 phi) = -1, so a(1) = 1 and b(2) = 1 cancel.
  const std::vector<float> c{5.0f, 1.0f, 0.0f, 0.0f, 1.0f};
  const float halfPi = 1.57079637f;
  EXPECT_NEAR(fourierSum(modelOf(c, 1, 1), halfPi), 1.0f, 1e-6f);
  EXPECT_NEAR(fourierSum(modelOf(c, 1, 2), halfPi), 0.0f, 1e-6f);
}

TEST(FourierSum, HarmonicsBeyondTheTableAddNothing) {
  const std::vector<float> c{0.0f, 0.0f, 0.5f};
  EXPECT_EQ(fourierSum(modelOf(c, 1, 5), 0.0f), 0.5f);
}

TEST(FittedModel, PeriodInHoursAndDays) {
  FitSolution solution;
  solution.coefficients = {1.0f, 2.0f};
  const FittedModel model = makeFittedModel(solution, 2, ReportedFit{3, 8.519});
  EXPECT_EQ(model.periodHours, 8.519f);
  EXPECT_EQ(model.periodDays, 8.519 / 24.0);
  EXPECT_EQ(model.harmonics, 3);
  EXPECT_EQ(coefficientAt(model, 2), 2.0f);
  EXPECT_EQ(coefficientAt(model, 3), 0.0f);
}

}  // namespace
}  // namespace lcfit
