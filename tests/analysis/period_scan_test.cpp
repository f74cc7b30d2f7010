// The scan is the dialogue's fit at every period: the same bits on any number of workers, in
// trial order, and it stops where it is told to.
#include "analysis/period_scan.h"

#include <gtest/gtest.h>

#include <bit>

#include "analysis/bootstrap.h"
#include "analysis/grid.h"
#include "analysis/grouping.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

// Thirty distinct nights span at least 28.7 days, so order 3 from 5 h to 9 h gives more than 1800
// trials: (4.8 - 2.667) x 30 x 28.7 is about 1837. That leaves plenty of work to divide among 16
// workers.
TEST(PeriodScan, SameBitsOnAnyNumberOfWorkersAndAsSingleFits) {
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 30, 6, 300, 0.02, 7);
  const std::vector<double> periods = makeGrid(testing::gridOf(5.0, 9.0, 3), baselineDays(set));
  ASSERT_GT(periods.size(), 1000u);
  const std::vector<ScanPoint> one = scanPeriods(set, periods, 3, 1);
  for (const std::int32_t workers : {2, 7, 16}) {
    const std::vector<ScanPoint> many = scanPeriods(set, periods, 3, workers);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      ASSERT_EQ(many[i].period, periods[i]);
      // Comparing bit patterns is stricter than comparing floats: +0 and -0 count as different,
      // and a NaN equals only a NaN with the same bits.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(many[i].dsp), std::bit_cast<std::uint32_t>(one[i].dsp)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(many[i].pe), std::bit_cast<std::uint32_t>(one[i].pe)) << i;
    }
  }
  // Refitting the first, middle and last trials alone shows that a result does not depend on the
  // trials scanned before it.
  for (const std::size_t i : {std::size_t{0}, periods.size() / 2, periods.size() - 1}) {
    const TrialFit fit = fitAt(set, periods[i], 3);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fit.DSP), std::bit_cast<std::uint32_t>(one[i].dsp));
  }
}

TEST(PeriodScan, StopsAfterTheTrialThatSaysSo) {
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 10, 6, 30, 0.02, 7);
  std::vector<double> periods;
  for (int i = 0; i < 5000; ++i) periods.push_back(5.0 + i * 1e-3);
  for (const std::int32_t workers : {1, 8}) {
    std::vector<double> seen;
    // The callback appends to seen without a lock, so it relies on being called for one trial at a
    // time, in trial order, even with eight workers. It returns false on its 1234th call, after
    // storing the period, so that trial still counts in taken.
    const std::size_t taken = scanTrials(set, periods, 2, workers, [&](const ScanPoint& point) {
      seen.push_back(point.period);
      return seen.size() < 1234;
    });
    EXPECT_EQ(taken, 1234u);
    ASSERT_EQ(seen.size(), 1234u);
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], periods[i]);
  }
}

TEST(PeriodScan, FitsThatCannotBeMadeAreMarked) {
  // Two nights of three observations give 6 values, while order 3 needs 2 x 3 harmonic
  // coefficients and one zero point.
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 2, 3, 5, 0.02, 7);
  const std::vector<double> periods = {5.0, 6.0};
  const std::vector<ScanPoint> points = scanPeriods(set, periods, 3, 4);  // 7 parameters, 6 observations
  // A failed fit keeps its place in the result, so points still match periods by index.
  ASSERT_EQ(points.size(), 2u);
  for (const ScanPoint& point : points) {
    EXPECT_FALSE(point.fitted());
    EXPECT_EQ(point.status, -2);
    EXPECT_TRUE(std::isnan(point.dsp));
  }
}

TEST(Regrouping, OneZeroPointOrOnePerNight) {
  const ObservationSet set = testing::syntheticStar(7.3, testing::sinusoid, 5, 4, 20, 0.02, 9);
  const ObservationSet one = regrouped(set, Grouping::One, 8.0);
  ASSERT_EQ(one.NLC(), 1);
  EXPECT_EQ(one.lightCurves[0].count, 20);
  // Times within a night differ by at most 7.2 h and times of different nights by at least 16.8 h,
  // so the split into five curves of four is unambiguous.
  const ObservationSet nights = regrouped(set, Grouping::Nights, 8.0);
  ASSERT_EQ(nights.NLC(), 5);
  for (const LightCurve& curve : nights.lightCurves) EXPECT_EQ(curve.count, 4);
  EXPECT_EQ(nights.T0, set.T0);
  EXPECT_EQ(nights.weightedMeanError, set.weightedMeanError);
}

TEST(Bootstrap, ResamplesWithinEachLightCurveAndRepeatsForTheSameSeed) {
  // The synthetic star comes as one light curve. Splitting it into six nights of five gives the
  // check on each curve's own magnitudes something to tell apart.
  const ObservationSet set = regrouped(testing::syntheticStar(7.3, testing::sinusoid, 6, 5, 20, 0.02, 9),
                                       Grouping::Nights, 8.0);
  const ObservationSet a = resampledSet(set, 42, 0);
  const ObservationSet b = resampledSet(set, 42, 0);
  const ObservationSet c = resampledSet(set, 42, 1);
  ASSERT_EQ(a.NTOT(), set.NTOT());
  ASSERT_EQ(a.NLC(), set.NLC());
  bool differs = false;
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    for (std::int32_t n = 0; n < curve.count; ++n) {
      const std::size_t i = first + static_cast<std::size_t>(n);
      EXPECT_EQ(a.observations[i].time, set.observations[i].time);
      EXPECT_EQ(a.observations[i].magnitude, b.observations[i].magnitude);
      // Two draws may pick the same magnitude at one position, so a single difference anywhere in
      // the set is enough.
      differs = differs || a.observations[i].magnitude != c.observations[i].magnitude;
      // Drawn from its own light curve.
      bool found = false;
      for (std::int32_t m = 0; m < curve.count; ++m)
        found = found || set.observations[first + static_cast<std::size_t>(m)].magnitude == a.observations[i].magnitude;
      EXPECT_TRUE(found);
    }
    // Observations of all curves lie in one array, so first moves on to where the next curve
    // begins.
    first += static_cast<std::size_t>(curve.count);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace lcfit::analysis
