// What a period is to the best one.
#include "analysis/aliases.h"

#include <gtest/gtest.h>

#include "analysis/search.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

TEST(Aliases, RelationsOfAFiveYearBaseline) {
  const double best = 10.0;  // 2.4 cycles per day
  struct Case {
    double period;
    const char* relation;
  };
  const Case cases[] = {
      {20.0, "2P"},
      {5.0, "P/2"},
      {24.0 / (2.4 + 1.00273791), "1-day +1"},  // sidereal
      {24.0 / (2.4 - 1.0), "1-day -1"},         // solar
      {24.0 / (2.4 + 2 * 1.00273791), "1-day +2"},
      {24.0 / (2.4 + 1 / 365.25), "1-year +1"},
      {24.0 / (2.4 - 2 / 365.25), "1-year -2"},
      {13.0, ""},
      {24.0 / (2.4 + 1.1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(aliasRelation(best, c.period, 1826.0, 4), c.relation) << c.period;
}

TEST(Aliases, NoDailyAliasWithinOneNightNorYearlyWithinAYear) {
  EXPECT_EQ(aliasRelation(10.0, 24.0 / (2.4 + 1.0), 0.3, 4), "");
  EXPECT_EQ(aliasRelation(10.0, 24.0 / (2.4 + 1 / 365.25), 200.0, 4), "");
  EXPECT_EQ(aliasRelation(10.0, 20.0, 0.3, 4), "2P");
}

TEST(Aliases, ADailySampledStarShowsItsDailyAliases) {
  // One short run a night for 80 nights: the 1-day aliases of a 7.3 h sinusoid are among the
  // deepest minima, and said to be.
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 80, 5, 200, 0.02, 11);
  SearchOptions options;
  options.grid = testing::gridOf(3.0, 30.0, 1);
  options.minima = 5;
  options.compare = false;
  const SearchResult result = search(set, options);
  ASSERT_FALSE(result.minima.empty());
  EXPECT_NEAR(result.minima[0].period, 7.3, 0.001);
  EXPECT_EQ(result.minima[0].alias, "best");
  int daily = 0;
  for (const FoundMinimum& minimum : result.minima) daily += minimum.alias.rfind("1-day", 0) == 0 ? 1 : 0;
  EXPECT_GE(daily, 2);
  for (const FoundMinimum& minimum : result.minima) {
    if (minimum.alias != "1-day +1") continue;
    EXPECT_NEAR(24.0 / minimum.period - 24.0 / 7.3, 1.0, 0.003);
  }
}

}  // namespace
}  // namespace lcfit::analysis
