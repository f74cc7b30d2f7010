// Which model the data support: orders, zero-point groupings, and the F-test behind them.
#include "analysis/model_comparison.h"

#include <gtest/gtest.h>

#include "analysis/search.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

TEST(ModelComparison, FTestProbabilities) {
  // Tabled critical values: F(1, 10) = 4.965 at 5 %, F(3, 20) = 4.938 at 1 %.
  EXPECT_NEAR(fTestProbability(4.965, 1, 10), 0.05, 2e-4);
  EXPECT_NEAR(fTestProbability(4.938, 3, 20), 0.01, 1e-4);
  EXPECT_EQ(fTestProbability(0.0, 2, 5), 1.0);
}

TEST(ModelComparison, AnEclipsingBinaryNeedsTheOrderThatShowsItsTruePeriod) {
  // Unequal eclipses: at order 1 the half period wins; the comparison there supports a higher
  // order, and at that order the true period wins.
  const ObservationSet set = testing::syntheticStar(17.5, testing::eclipsingBinary, 60, 4, 1826, 0.01, 3);
  SearchOptions options;
  options.grid = testing::gridOf(5.0, 30.0, 1);
  options.minima = 3;
  const SearchResult low = search(set, options);
  ASSERT_FALSE(low.minima.empty());
  EXPECT_NEAR(low.minima[0].period, 17.5 / 2, 0.001);
  ASSERT_TRUE(low.comparison);
  const std::int32_t supported = low.comparison->supportedOrder;
  EXPECT_GT(supported, 1);
  for (std::size_t i = 1; i < low.comparison->orders.size(); ++i) {
    EXPECT_EQ(low.comparison->orders[i].order, low.comparison->orders[i - 1].order + 1);
    EXPECT_TRUE(low.comparison->orders[i].falseAlarm);
  }

  options.grid.order = supported;
  const SearchResult high = search(set, options);
  ASSERT_FALSE(high.minima.empty());
  EXPECT_NEAR(high.minima[0].period, 17.5, 0.001);
  ASSERT_GE(high.minima.size(), 2u);
  EXPECT_EQ(high.minima[1].alias, "P/2");
}

TEST(ModelComparison, GroupingsFromOneZeroPointToOnePerNight) {
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 12, 6, 40, 0.01, 5);
  const Comparison comparison = compareModels(set, 7.3, 2, Grouping::LightCurves, 8.0);
  ASSERT_EQ(comparison.groupings.size(), 3u);
  EXPECT_EQ(comparison.groupings[0].zeroPoints, 1);
  EXPECT_EQ(comparison.groupings[1].zeroPoints, 1);  // the set has one light curve
  EXPECT_EQ(comparison.groupings[2].zeroPoints, 12);
  // Without night-to-night offsets in the data, one zero point is enough.
  EXPECT_EQ(comparison.supportedGrouping, Grouping::One);
  ASSERT_TRUE(comparison.groupings[2].falseAlarm);
  EXPECT_GT(*comparison.groupings[2].falseAlarm, 0.001);
}

}  // namespace
}  // namespace lcfit::analysis
