// The full period or its half: the nested F-tests, the nightly zero points that must not fool
// them, and the double-peaked convention.
#include "analysis/adopted_period.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/search.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

SearchResult searched(const ObservationSet& set, double shortest, double longest, std::int32_t order,
                      bool doublePeaked = false, Grouping grouping = Grouping::LightCurves) {
  SearchOptions options;
  options.grid = testing::gridOf(shortest, longest, order);
  options.minima = 3;
  options.compare = false;
  options.doublePeaked = doublePeaked;
  options.grouping = grouping;
  return search(set, options);
}

const AdoptedPeriod& adoptedOf(const SearchResult& result) {
  EXPECT_TRUE(result.periodChoice);
  return result.periodChoice->adopted;
}

TEST(AdoptedPeriod, UnequalEclipsesAdoptTheFullPeriodWhereverTheDeepestMinimumFalls) {
  // Order 1 puts the deepest minimum at half the orbit; order 4 at the orbit. Both adopt the orbit.
  const ObservationSet set = testing::syntheticStar(17.5, testing::eclipsingBinary, 60, 4, 1826, 0.01, 3);
  for (const std::int32_t order : {1, 4}) {
    SCOPED_TRACE(order);
    const SearchResult result = searched(set, 5.0, 30.0, order);
    const AdoptedPeriod& adopted = adoptedOf(result);
    ASSERT_TRUE(adopted.model.sigma);
    EXPECT_NEAR(adopted.model.period, 17.5, 3 * *adopted.model.sigma + 1e-4);
    EXPECT_EQ(adopted.relation, order == 1 ? "2P" : "P");
    EXPECT_EQ(adopted.model.order, order == 1 ? 2 : 4);
    EXPECT_NE(adopted.reason.find("the odd harmonics of 2P are "), std::string::npos) << adopted.reason;
    EXPECT_EQ(adopted.settingsLine.substr(0, 5), order == 1 ? "    2" : "    4");
    EXPECT_NE(adopted.settingsLine.find(adopted.model.periodText), std::string::npos);
    if (order == 1) {
      EXPECT_TRUE(result.periodChoice->doubled.significant);
      ASSERT_TRUE(result.periodChoice->doubled.tests[0].probability);
      EXPECT_LT(*result.periodChoice->doubled.tests[0].probability, 1e-10);
    } else {
      EXPECT_TRUE(result.periodChoice->halved.significant);
    }
  }
}

TEST(AdoptedPeriod, EqualMinimaKeepTheLightsPeriodUnlessDoublePeakedIsAsked) {
  const double orbit = 9.0;
  const ObservationSet set = testing::syntheticStar(orbit, testing::equalMinima, 40, 5, 300, 0.01, 7);
  const SearchResult plain = searched(set, 3.0, 12.0, 2);
  EXPECT_NEAR(adoptedOf(plain).model.period, orbit / 2, 1e-3);
  EXPECT_FALSE(plain.periodChoice->doubled.significant);
  const SearchResult doubled = searched(set, 3.0, 12.0, 2, true);
  const AdoptedPeriod& adopted = adoptedOf(doubled);
  EXPECT_EQ(doubled.periodChoice->maxima, 1);
  EXPECT_EQ(adopted.relation, "2P");
  EXPECT_NEAR(adopted.model.period, orbit, 2e-3);
  EXPECT_EQ(adopted.model.order, 4);
  EXPECT_EQ(adopted.reason.rfind("double-peaked: the best minimum's model has one maximum", 0), 0u) << adopted.reason;
}

TEST(AdoptedPeriod, ASinglePeakedPulsatorIsNeverDoubled) {
  // Order 4 on a pulsator may put the deepest minimum at 2P; its odd harmonics are noise, and the
  // adopted period is the star's, at every order.
  const double period = 13.0;
  const ObservationSet set = testing::syntheticStar(period, testing::pulsator, 50, 4, 400, 0.02, 11);
  for (const std::int32_t order : {1, 2, 4, 6}) {
    SCOPED_TRACE(order);
    const SearchResult result = searched(set, 5.0, 30.0, order);
    const AdoptedPeriod& adopted = adoptedOf(result);
    EXPECT_NEAR(adopted.model.period, period, 2e-3) << adopted.reason;
    EXPECT_NE(adopted.relation, "2P");
    EXPECT_FALSE(result.periodChoice->doubled.significant);
    EXPECT_GE(result.periodChoice->maxima, 1);
  }
  // A grid that holds only the double: the deepest minimum is 2P, and gives way to its half.
  for (const std::int32_t order : {4, 6}) {
    SCOPED_TRACE(order);
    const SearchResult result = searched(set, 20.0, 30.0, order);
    ASSERT_NEAR(result.minima[0].period, 2 * period, 0.01);
    const AdoptedPeriod& adopted = adoptedOf(result);
    EXPECT_EQ(adopted.relation, "P/2");
    EXPECT_EQ(adopted.model.order, order / 2);
    EXPECT_NEAR(adopted.model.period, period, 2e-3) << adopted.reason;
    EXPECT_EQ(adopted.reason.rfind("the odd harmonics of P are not significant (F-test p = ", 0), 0u) << adopted.reason;
  }
}

TEST(AdoptedPeriod, NightlyOffsetsThatMimicOddHarmonicsDoNotCount) {
  // Short nights, each with an offset of +-0.03 mag by the half of a 2P cycle it falls in: at 2P
  // with one zero point the offsets are a square wave, odd harmonics of 2P. A zero point a night
  // takes them up, and the star's own period stays adopted.
  const double period = 2.58;
  std::vector<double> times;
  for (int night = 0; night < 40; ++night) {
    const double start = 55000.3 + night * 1.37;
    for (int k = 0; k < 8; ++k) times.push_back(start + k * 0.006);
  }
  const auto magnitude = [&](double t) {
    const double hours = (t - 55000.0) * 24.0;
    const double start = 55000.3 + std::floor((t - 55000.3) / 1.37 + 1e-9) * 1.37;
    const double doubled = std::fmod((start - 55000.0) * 24.0 / (2 * period), 1.0);
    return testing::sinusoid(std::fmod(hours / period, 1.0)) + (doubled < 0.5 ? 0.03 : -0.03);
  };
  const ObservationSet set = testing::starAt(times, magnitude, 0.005, 5);
  const SearchResult result = searched(set, 2.4, 2.8, 2, false, Grouping::One);
  ASSERT_FALSE(result.minima.empty());
  ASSERT_NEAR(result.minima[0].period, period, 0.01);
  const OddHarmonicsTest& doubled = result.periodChoice->doubled;
  ASSERT_EQ(doubled.tests.size(), 2u);
  EXPECT_EQ(doubled.tests[0].grouping, Grouping::One);
  EXPECT_EQ(doubled.tests[1].grouping, Grouping::Nights);
  ASSERT_TRUE(doubled.tests[0].probability && doubled.tests[1].probability);
  EXPECT_LT(*doubled.tests[0].probability, 1e-6);  // fooled with one zero point
  EXPECT_GT(*doubled.tests[1].probability, kOddHarmonicsThreshold);
  EXPECT_FALSE(doubled.significant);
  const AdoptedPeriod& adopted = adoptedOf(result);
  EXPECT_EQ(adopted.relation, "P");
  EXPECT_NE(adopted.reason.find("(zero points one, BIC -"), std::string::npos) << adopted.reason;
  EXPECT_NE(adopted.reason.find("(zero points nights, BIC +"), std::string::npos) << adopted.reason;
}

TEST(AdoptedPeriod, TheModelsShape) {
  // A sinusoid of 0.2 mag semi-amplitude: 0.4 mag peak to peak, faintest a quarter cycle after
  // the zero of its phase; one maximum a cycle.
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 30, 6, 60, 0.01, 5);
  const ModelShape shape = modelShape(set, 7.3, 2);
  ASSERT_TRUE(shape.fitted);
  ASSERT_TRUE(shape.amplitudeSigma);
  EXPECT_NEAR(shape.amplitude, 0.4, 4 * *shape.amplitudeSigma);
  // sigma of a peak-to-peak amplitude of a sinusoid, noise s over n points: 2 s sqrt(2/n).
  EXPECT_NEAR(*shape.amplitudeSigma, 2 * 0.01 * std::sqrt(2.0 / 180), 0.0006);
  EXPECT_EQ(shape.maxima, 1);
  const double cycles = (shape.epochMinimumLight - 55000.0) * 24.0 / 7.3;
  EXPECT_NEAR(cycles - std::round(cycles), 0.25, 0.01);
}

}  // namespace
}  // namespace lcfit::analysis
