#include "output/model_curve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lcfit {
namespace {

std::vector<std::string> curve(const std::vector<float>& coefficients, std::int32_t harmonics,
                               double periodHours) {
  FitSolution solution;
  solution.coefficients = coefficients;
  MemorySink sink;
  writeModelCurve(sink, makeFittedModel(solution, 1, ReportedFit{harmonics, periodHours}));
  return sink.records;
}

TEST(ModelCurve, SpansElevenTenthsOfACycleIn221Lines) {
  // Z 12 (not part of the curve), a1 0.25, b1 0.5, P 10 h: step 0.05 h and 2 pi / 200.
  // The 32-bit sums drift little at this period: the last phase time is 11.000024 h and the
  // last angle 6.9115062 (2.2 pi + 2e-6).
  const auto lines = curve({12.0f, 0.25f, 0.5f}, 1, 10.0);
  ASSERT_EQ(lines.size(), 221u);
  EXPECT_EQ(lines[0], "     .0000   .5000");    // H(0) = b1
  EXPECT_EQ(lines[1], "     .0500   .5076");    // .25 sin(.0314159) + .5 cos(.0314159) = .507606
  EXPECT_EQ(lines[50], "    2.5000   .2500");   // a quarter cycle: sin 1, cos 0
  EXPECT_EQ(lines[200], "   10.0000   .5000");  // one cycle
  EXPECT_EQ(lines[220], "   11.0000   .5515");  // 1.1 cycles: .25 sin(pi/5) + .5 cos(pi/5) = .551455
}

TEST(ModelCurve, FirstLineHoldsTheSumOfTheCosineCoefficientsOfTheUsedHarmonics) {
  const std::vector<float> c{0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  EXPECT_EQ(curve(c, 2, 10.0)[0], "     .0000  2.0000");
  EXPECT_EQ(curve(c, 1, 10.0)[0], "     .0000  1.0000");
  EXPECT_EQ(curve(c, 0, 10.0)[0], "     .0000   .0000");
}

TEST(ModelCurve, StepFollowsThe32BitPeriod) {
  // P_h 24: step (float)(.005f x 24) = .119999997 h. Added up 220 times in 32 bits the phase
  // time drifts to 26.400059 h (worked out step by step); 220 x step would give 26.3999994.
  const auto lines = curve({0.0f}, 0, 24.0);
  ASSERT_EQ(lines.size(), 221u);
  EXPECT_EQ(lines[1], "     .1200   .0000");
  EXPECT_EQ(lines[220], "   26.4001   .0000");
}

}  // namespace
}  // namespace lcfit
