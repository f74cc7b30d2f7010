#include "fit/fit_plan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/fit_once.h"
#include "fit_fixture.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

struct PlanCase {
  std::string name;
  FitSettings settings;
  std::vector<std::int32_t> orders;
  std::vector<double> periods;
  // The settings the plan would hand to the step after the last one.
  std::int32_t orderAfter;
  double periodAfter;
  double incrementAfter;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

FitSettings make(std::int32_t order, std::int32_t orderEntry, double period, double increment,
                 std::int32_t length, double ratio = 0.0) {
  FitSettings s;
  s.fitOrder = order;
  s.orderEntry = orderEntry;
  s.period = period;
  s.scanIncrement = increment;
  s.scanLength = length;
  s.scanRatio = ratio;
  return s;
}

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, HandsOutEveryStepInOrder) {
  const PlanCase& c = GetParam();
  FitPlan plan = planRun(c.settings);
  std::size_t n = 0;
  while (const auto trial = nextTrial(plan)) {
    ASSERT_LT(n, c.periods.size()) << "more trials than steps";
    EXPECT_EQ(trial->step, static_cast<std::int32_t>(n + 1));
    EXPECT_EQ(trial->fitOrder, c.orders[n]) << "step " << n + 1;
    EXPECT_NEAR(trial->period, c.periods[n], 1e-12) << "step " << n + 1;
    ++n;
  }
  EXPECT_EQ(n, c.periods.size());
  EXPECT_FALSE(nextTrial(plan).has_value());
  EXPECT_EQ(plan.next.fitOrder, c.orderAfter);
  EXPECT_NEAR(plan.next.period, c.periodAfter, 1e-12);
  EXPECT_NEAR(plan.next.scanIncrement, c.incrementAfter, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Plan,
    ::testing::Values(
        PlanCase{"LinearScan", make(4, 4, 8.5, 0.001, 4), {4, 4, 4, 4},
                 {8.5, 8.501, 8.502, 8.503}, 4, 8.504, 0.001},
        // The increment is enlarged before it is added: the first step is already d r.
        PlanCase{"RatioScan", make(4, -4, 10.0, 0.1, 3, 1.02), {4, 4, 4},
                 {10.0, 10.102, 10.20604}, 4, 10.3121608, 0.1 * 1.02 * 1.02 * 1.02},
        PlanCase{"OrderStepping", make(2, 2, 10.0, 0.0, 3), {2, 3, 4}, {10.0, 10.0, 10.0}, 5,
                 10.0, 0.0},
        // A scan running through zero is planned on: the run decides where it ends.
        PlanCase{"ThroughZero", make(1, 1, 0.02, -0.01, 4), {1, 1, 1, 1},
                 {0.02, 0.01, 0.0, -0.01}, 1, -0.02, -0.01},
        PlanCase{"NoSteps", make(4, 4, 10.0, 0.01, 0), {}, {}, 4, 10.0, 0.01}),
    ::lcfit::testing::CaseName());

// The writing stage advances the settings after every fit while the trials were planned ahead
// by the same advance; the texts rendered for a trial stand for the step only if both agree to
// the bit, over long scans too, where any other way to the n-th period would drift.
TEST(PlannedTrials, AreTheSettingsTheRunAdvancesTo) {
  const struct {
    const char* name;
    FitSettings settings;
  } cases[] = {
      {"linear scan", make(4, 4, 7.0, 0.0003, 30000)},
      {"falling linear scan", make(2, 2, 30.0, -0.000123456789, 20000)},
      {"ratio scan", make(4, -4, 10.0, 0.1, 3000, 1.0002)},
      {"order stepping", make(1, 1, 12.345678901, 0.0, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FitSettings settings = c.settings;
    FitPlan plan = planRun(c.settings);
    std::int32_t steps = 0;
    while (const auto trial = nextTrial(plan)) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(trial->period), std::bit_cast<std::uint64_t>(settings.period))
          << "step " << trial->step;
      ASSERT_EQ(trial->fitOrder, settings.fitOrder) << "step " << trial->step;
      advanceSettings(settings);
      ++steps;
    }
    EXPECT_EQ(steps, c.settings.scanLength);
  }
}

using testing::syntheticSet;

// The solution that keepFit leaves must be the one a fit written straight into it would leave:
// a failed fit keeps the coefficients and PE of the last success and clears `valid`.
TEST(KeepFit, AFailedFitKeepsTheLastCoefficientsAndGrowsTheTable) {
  const ObservationSet set = syntheticSet({{10, 10.0f}}, 10.0, 0.3f, -0.2f);
  FitTables tables;
  TrialFit fit;
  FitSolution solution;
  fitTrial(set, Trial{.step = 1, .fitOrder = 1, .period = 10.0}, tables, fit);
  ASSERT_EQ(fit.status, 0);
  keepFit(fit, solution);
  ASSERT_TRUE(solution.valid);
  ASSERT_EQ(solution.coefficients.size(), 3u);
  EXPECT_NEAR(solution.coefficients[0], 10.0f, 1e-4);
  EXPECT_NEAR(solution.coefficients[1], 0.3f, 1e-4);
  const float pe = solution.PE;

  // Order 5 on 10 observations: 11 parameters, refused before the tables are touched.
  fitTrial(set, Trial{.step = 2, .fitOrder = 5, .period = 10.0}, tables, fit);
  EXPECT_EQ(fit.status, -2);
  EXPECT_FALSE(fit.reachedSolver);
  keepFit(fit, solution);
  EXPECT_FALSE(solution.valid);
  EXPECT_EQ(solution.parameterCount, 11);
  EXPECT_EQ(solution.degreesOfFreedom, -1.0f);
  EXPECT_EQ(solution.coefficients.size(), 3u);
  EXPECT_NEAR(solution.coefficients[0], 10.0f, 1e-4);
  EXPECT_EQ(solution.PE, pe);

  // Order 4 at a period that folds all ten observations onto two phases: rank deficient, but
  // the solver was reached, so the table grows to the 9 parameters (new ones zero).
  fitTrial(set, Trial{.step = 3, .fitOrder = 4, .period = 0.037 * 24.0 / 2.0}, tables, fit);
  EXPECT_GT(fit.status, 0);
  EXPECT_TRUE(fit.reachedSolver);
  keepFit(fit, solution);
  EXPECT_FALSE(solution.valid);
  ASSERT_EQ(solution.coefficients.size(), 9u);
  EXPECT_NEAR(solution.coefficients[1], 0.3f, 1e-4);
  EXPECT_EQ(solution.coefficients[8], 0.0f);
}

}  // namespace
}  // namespace lcfit
