// The analytic false alarm probability against the bootstrap on pure noise.
#include "analysis/false_alarm.h"

#include <gtest/gtest.h>

#include "analysis/bootstrap.h"
#include "analysis/grid.h"
#include "analysis/search.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

// The DSP at which the analytic probability is `target` (it falls as the DSP falls).
double dspAt(const ObservationSet& set, std::int32_t order, double lowest, double highest, double target) {
  double low = 0.0, high = 10.0;
  for (int i = 0; i < 100; ++i) {
    const double mid = (low + high) / 2;
    const auto fap = analyticFalseAlarm(set, order, mid, lowest, highest);
    if (fap && fap->probability < target) low = mid; else high = mid;
  }
  return (low + high) / 2;
}

TEST(FalseAlarm, AnalyticWithinAFactorTwoOfTheBootstrapOnNoise) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "1,600 scans: run in the release build";
#endif
  // Pure noise; at the DSPs where the analytic probability is 3 % and 10 %, the fraction of
  // resampled scans whose deepest minimum reaches them.
  const ObservationSet set = testing::syntheticStar(5.0, [](double) { return 12.0; }, 25, 8, 60, 0.01, 21);
  for (const std::int32_t order : {1, 2}) {
    GridRequest request = testing::gridOf(2.0, 20.0, order, 5.0);
    const std::vector<double> grid = makeGrid(request, baselineDays(set));
    for (const double target : {0.03, 0.10}) {
      SCOPED_TRACE(::testing::Message() << "order " << order << ", target " << target);
      const double dsp = dspAt(set, order, 24.0 / 20.0, 24.0 / 2.0, target);
      const BootstrapResult bootstrap =
          bootstrapFalseAlarm(set, grid, order, static_cast<float>(dsp), 400, 5, 0);
      const double measured = bootstrap.falseAlarm();
      EXPECT_GT(measured, target / 2);
      EXPECT_LT(measured, target * 2);
    }
  }
}

TEST(FalseAlarm, ASignalIsNotAFalseAlarm) {
  const ObservationSet set = testing::syntheticStar(5.0, testing::sinusoid, 25, 8, 60, 0.01, 21);
  SearchOptions options;
  options.grid = testing::gridOf(2.0, 20.0, 2);
  options.minima = 1;
  options.compare = false;
  const SearchResult result = search(set, options);
  ASSERT_TRUE(result.analyticFalseAlarm);
  EXPECT_LT(result.analyticFalseAlarm->probability, 1e-100);
  EXPECT_GT(result.analyticFalseAlarm->power, 0.9);
}

}  // namespace
}  // namespace lcfit::analysis
