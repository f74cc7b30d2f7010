#include "output/observation_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

using testing::observationAt;

constexpr double kT0 = 55000.5;

// NLC 1, order 1: Z 12, a1 0.25, b1 0.5.
class ObservationLinesTest : public ::testing::Test {
 protected:
  FittedModel modelAt(double periodHours) {
    return makeFittedModel(solution, 1, ReportedFit{1, periodHours});
  }

  void write(const FittedModel& model, const Observation& observation) {
    writeObservationLines(console, resultFile, model, observation, 12.0f, sums);
  }

  FitSolution solution = [] {
    FitSolution s;
    s.coefficients = {12.0f, 0.25f, 0.5f};
    s.parameterCount = 3;
    return s;
  }();
  MemorySink console;
  MemorySink resultFile;
  LightCurveSums sums;
};

TEST_F(ObservationLinesTest, AnObservationAtT0IsRepeatedOnePeriodLater) {
  // f 0, x 0, H(0) = b1 = .5, model 12.5, r .25, z 1, y .75.
  write(modelAt(10.0), observationAt(kT0, 0.0, 12.75f, 0.25f));
  ASSERT_EQ(console.records.size(), 1u);
  EXPECT_EQ(console.records[0],
            "      .0000   .7500  .250 55000.50000 12.750 12.500   .250 1.0000   .000");
  const std::vector<std::string> data{"     .0000   .7500  .250", "   10.0000   .7500  .250"};
  EXPECT_EQ(resultFile.records, data);
  EXPECT_EQ(sums.squaredResiduals, 1.0f);
  EXPECT_EQ(sums.weights, 16.0f);
}

TEST_F(ObservationLinesTest, AQuarterPeriodBeforeT0IsAtThreeQuarters) {
  // tau = -P_d / 4: remainder -.25, plus 1 gives f .75, x 7.5 h; sin(3 pi/2) = -1 and
  // cos(3 pi/2) = 0, so H = -.25 and the model is 11.75.
  const double quarter = 10.0 / 24.0 / 4.0;
  write(modelAt(10.0), observationAt(kT0, -quarter, 12.0f, 0.25f));
  ASSERT_EQ(console.records.size(), 1u);
  EXPECT_EQ(console.records[0],
            "     7.5000   .0000  .250 55000.39583 12.000 11.750   .250 1.0000   .750");
  const std::vector<std::string> data{"    7.5000   .0000  .250"};
  EXPECT_EQ(resultFile.records, data);
}

TEST_F(ObservationLinesTest, PhasingWritesNothingAndTheSumsAddZSquaredAndWeight) {
  // The quarter period before T0 of the test above, with m 12.5: f .75, x 7.5 h, model 11.75,
  // r .75, z 3, y .5.
  const double quarter = 10.0 / 24.0 / 4.0;
  const Observation observation = observationAt(kT0, -quarter, 12.5f, 0.25f);
  const PhasedObservation phased = phaseObservation(modelAt(10.0), observation, 12.0f);
  EXPECT_EQ(phased.phase.phase, 0.75f);
  EXPECT_EQ(phased.phase.phaseTime, 7.5f);
  EXPECT_EQ(phased.modelMagnitude, 11.75f);
  EXPECT_EQ(phased.residual, 0.75f);
  EXPECT_EQ(phased.normalisedResidual, 3.0f);
  EXPECT_EQ(phased.relativeMagnitude, 0.5f);
  EXPECT_TRUE(console.records.empty());
  EXPECT_TRUE(resultFile.records.empty());

  addToSums(sums, phased, observation.uncertainty);
  EXPECT_EQ(sums.squaredResiduals, 9.0f);
  EXPECT_EQ(sums.weights, 16.0f);
}

TEST_F(ObservationLinesTest, TheRepeatedLineEndsAtThe32BitTenthOfACycle) {
  // P 24 h makes P_d one day, so the centred time is the phase. At f = 0.1f the phase time is
  // (float)(0.1f x 24) = 2.4000001 and the repeated line 26.4.
  const FittedModel model = modelAt(24.0);
  write(model, observationAt(kT0, static_cast<double>(0.1f), 12.0f, 0.25f));
  ASSERT_EQ(resultFile.records.size(), 2u);
  EXPECT_EQ(resultFile.records[0].substr(0, 10), "    2.4000");
  EXPECT_EQ(resultFile.records[1].substr(0, 10), "   26.4000");

  resultFile.records.clear();
  write(model, observationAt(kT0, static_cast<double>(std::nextafter(0.1f, 1.0f)), 12.0f, 0.25f));
  EXPECT_EQ(resultFile.records.size(), 1u);
}

TEST_F(ObservationLinesTest, SumsCollectZSquaredAndWeights) {
  // z = 1 (sigma .25) and z = -2 (sigma .5): S = 1 + 4, W = 16 + 4.
  const FittedModel model = modelAt(24.0);
  write(model, observationAt(kT0, 0.0, 12.75f, 0.25f));        // model 12.5
  write(model, observationAt(kT0, 0.5, 10.5f, 0.5f));          // H(pi) = -.5, model 11.5
  EXPECT_EQ(sums.squaredResiduals, 5.0f);
  EXPECT_EQ(sums.weights, 20.0f);
  ASSERT_EQ(console.records.size(), 2u);
  EXPECT_EQ(console.records[1],
            "    12.0000 -1.5000  .500 55001.00000 10.500 11.500 -1.000-2.0000   .500");
}

struct PhaseCase {
  double centredTime;
  float phase;
  float phaseTime;
};
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << "tau " << c.centredTime; }


class ObservationPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

// P 24 h, so the centred time in days counts cycles.
TEST_P(ObservationPhaseTest, FractionOfTheCycleSinceTheLastPhaseZero) {
  FitSolution solution;
  const FittedModel model = makeFittedModel(solution, 1, ReportedFit{0, 24.0});
  const ObservationPhase phase = observationPhase(model, GetParam().centredTime);
  EXPECT_EQ(phase.phase, GetParam().phase);
  EXPECT_EQ(phase.phaseTime, GetParam().phaseTime);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ObservationPhaseTest,
    ::testing::Values(PhaseCase{0.0, 0.0f, 0.0f}, PhaseCase{0.25, 0.25f, 6.0f},
                      PhaseCase{-0.25, 0.75f, 18.0f},
                      // Many cycles away the fraction is formed before it is rounded.
                      PhaseCase{1000.25, 0.25f, 6.0f}, PhaseCase{-1000.25, 0.75f, 18.0f},
                      // A negative remainder too small for 32 bits plus 1 is exactly 1.
                      PhaseCase{-1e-12, 1.0f, 24.0f}),
    ::lcfit::testing::CaseName());

TEST(ObservationPhase, AngleUsesTheTenDigitTwoPi) {
  // For this f the product with the 64-bit constant 6.283185307 lies 0.0003 units in the last
  // place below the midpoint of two 32-bit values, and the product with 2 pi lies above it
  // (worked out in exact rational arithmetic): 3.77649617 against 3.77649641.
  FitSolution solution;
  const FittedModel model = makeFittedModel(solution, 1, ReportedFit{0, 24.0});
  const float f = 0.6010480523109436f;
  EXPECT_EQ(observationPhase(model, static_cast<double>(f)).phaseAngle, 3.776496171951294f);
}

}  // namespace
}  // namespace lcfit
