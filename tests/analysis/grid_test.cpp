// Grids from the baseline and the order: the number of trials, the ends, the spacing.
#include "analysis/grid.h"

#include <gtest/gtest.h>

#include "synthetic_stars.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "fit/fit_plan.h"
#include "records/rounding.h"

namespace lcfit::analysis {
namespace {

TEST(Grid, EvenInFrequencyWithTheHighestHarmonicDriftingATenthOfACycle) {
  // Baseline 100 d, order 4: df = 1 / (10 x 4 x 100) = 1/4000 per day. 2 h to 20 h are 12 and
  // 1.2 cycles per day: (12 - 1.2) x 4000 = 43200 steps, so 43201 trials.
  const GridRequest request = testing::gridOf(2.0, 20.0, 4);
  const GridShape shape = gridShape(request, 100.0);
  EXPECT_TRUE(shape.evenInFrequency);
  EXPECT_DOUBLE_EQ(shape.frequencyStep, 1.0 / 4000.0);
  EXPECT_EQ(shape.trials, 43201);
  const std::vector<double> periods = makeGrid(request, 100.0);
  ASSERT_EQ(periods.size(), 43201u);
  EXPECT_EQ(periods.front(), 2.0);
  EXPECT_NEAR(periods.back(), 20.0, 1e-9);
  EXPECT_LE(periods.back(), 20.0 * (1 + 1e-12));
  // Each step moves the fourth harmonic by 1/10 cycle over the baseline.
  for (const std::size_t i : {std::size_t{0}, std::size_t{20000}, periods.size() - 2}) {
    const double drift = 4 * 100.0 * (24.0 / periods[i] - 24.0 / periods[i + 1]);
    EXPECT_NEAR(drift, 0.1, 1e-6) << i;
  }
  // --oversample 5 halves the trials.
  EXPECT_EQ(gridShape(testing::gridOf(2.0, 20.0, 4, 5), 100.0).trials,
            21601);
}

TEST(Grid, EvenPeriodStepsAreTheDialoguesPlainScan) {
  const GridRequest request = testing::gridOf(5.0, 5.5, 4, 10.0, 0.005);
  const std::vector<double> periods = makeGrid(request, 1.0);
  ASSERT_EQ(periods.size(), 101u);
  // The dialogue's run of 101 fits from 5 h by 0.005 h hands out exactly these periods.
  FitSettings settings;
  settings.period = 5.0;
  settings.scanIncrement = 0.005;
  settings.scanLength = 101;
  FitPlan plan = planRun(settings);
  for (const double period : periods) {
    const auto trial = nextTrial(plan);
    ASSERT_TRUE(trial);
    EXPECT_EQ(trial->period, period);
  }
}

TEST(Grid, HoldsTheTrialsItsCountSaysUpToTheRequestedEnd) {
  // 7 h to 13 h by 0.00003 h are 200,001 trials. The dialogue's sums carry the last one about
  // 10^-10 h past 13 h; it was dropped, so that the search scanned "200000 of 200001" and never
  // fitted the end of the range it was asked for.
  const GridRequest even = testing::gridOf(7.0, 13.0, 4, 10.0, 0.00003);
  const std::vector<double> periods = makeGrid(even, 60.0);
  ASSERT_EQ(gridShape(even, 60.0).trials, 200001);
  ASSERT_EQ(periods.size(), 200001u);
  EXPECT_NEAR(periods.back(), 13.0, 1e-9);
  FitSettings settings;
  settings.period = 7.0;
  settings.scanIncrement = 0.00003;
  settings.scanLength = 200001;
  FitPlan plan = planRun(settings);
  std::optional<Trial> trial;
  for (std::size_t i = 0; i < periods.size(); ++i) trial = nextTrial(plan);
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->period, periods.back());

  // Even in frequency over many decades: the count's allowance reaches past the lowest
  // frequency, and that trial is the longest period, never beyond it (nor negative).
  for (const auto& [shortest, longest, baseline] : {std::tuple{1.0, 300.0, 2000.0}, std::tuple{1e-6, 1e7, 1e-3},
                                                    std::tuple{0.5, 0.5000001, 365.0}}) {
    const GridRequest request = testing::gridOf(shortest, longest, 4);
    const std::vector<double> grid = makeGrid(request, baseline);
    ASSERT_EQ(static_cast<std::int64_t>(grid.size()), gridShape(request, baseline).trials) << shortest << ":" << longest;
    EXPECT_EQ(grid.front(), shortest);
    EXPECT_LE(grid.back(), longest);
    EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end()));
    EXPECT_GT(grid.front(), 0.0);
  }
}

TEST(Grid, RequestsThatMakeNoGridSayWhy) {
  struct Case {
    GridRequest request;
    double baseline;
    const char* reason;
  };
  const Case cases[] = {
      {testing::gridOf(0.0, 5.0, 4), 10.0, "shortest period must be above 0"},
      {testing::gridOf(5.0, 5.0, 4), 10.0, "below the longest"},
      {testing::gridOf(6.0, 5.0, 4), 10.0, "below the longest"},
      {testing::gridOf(1.0, 5.0, 4), 0.0, "span no time"},
      {testing::gridOf(1.0, 5.0, 4, 10.0, -1.0), 10.0, "step must be above 0"},
  };
  for (const Case& c : cases) {
    const auto reason = checkGrid(c.request, c.baseline);
    ASSERT_TRUE(reason) << c.reason;
    EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
  }
  EXPECT_FALSE(checkGrid(testing::gridOf(1.0, 5.0, 4, 10.0, 0.1), 0.0));
}

}  // namespace
}  // namespace lcfit::analysis
