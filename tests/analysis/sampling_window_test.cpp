// The spectral window: a sinusoid sampled at the observation times, whose dips predict aliases.
#include "analysis/sampling_window.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/search.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

TEST(SpectralWindow, EveryThirdNightMakesAliasesAThirdOfACycleADayAway) {
  // Nights every third day: the window has its highest peaks a third of a cycle a day from the
  // star's frequency, a rhythm no alias relation names; minima on its peaks are labelled "window".
  const double period = 10.0;
  std::vector<double> times;
  for (int night = 0; night < 30; ++night)
    for (int k = 0; k < 10; ++k) times.push_back(55000.3 + 3 * night + 0.02 * k);
  const ObservationSet set = testing::starAt(
      times, [&](double t) { return testing::sinusoid(std::fmod((t - 55000.0) * 24.0 / period, 1.0)); }, 0.05, 3);
  SearchOptions options;
  options.grid = testing::gridOf(5.0, 20.0, 1);
  options.minima = 5;
  options.compare = false;
  options.window = true;
  const SearchResult result = search(set, options);
  ASSERT_TRUE(result.window);
  const SpectralWindow& window = *result.window;
  ASSERT_GE(window.peaks.size(), 2u);
  const double f = 24.0 / period;
  for (std::size_t i = 0; i < 2; ++i) {
    const double offset = std::abs(24.0 / window.peaks[i].period - f);
    EXPECT_NEAR(offset, 1.0 / 3, 0.01) << window.peaks[i].period;
    EXPECT_GT(window.peaks[i].power, 0.8);
  }
  EXPECT_EQ(window.scan.size(), makeGrid(options.grid, baselineDays(set)).size());
  std::size_t labelled = 0;
  for (const FoundMinimum& m : result.minima) {
    if (m.alias != "window") continue;
    ++labelled;
    // One or two thirds of a cycle a day away (a whole cycle would be the 1-day alias).
    const double thirds = 3 * std::abs(24.0 / m.period - f);
    EXPECT_TRUE(std::abs(thirds - 1) < 0.03 || std::abs(thirds - 2) < 0.03) << m.period;
  }
  EXPECT_GE(labelled, 1u);
  // Without --window the same minima have no relation.
  options.window = false;
  const SearchResult plain = search(set, options);
  for (const FoundMinimum& m : plain.minima) EXPECT_NE(m.alias, "window");
}

// A user's interrupt during the window's scan (Cancel in lcexplore, Ctrl-C in lcscan) ends it
// there, and a search reports no window rather than the dips of a window cut short.
TEST(SpectralWindow, AnInterruptEndsItsScanAndTheSearchReportsNone) {
  const ObservationSet set = testing::syntheticStar(7.0, testing::sinusoid, 20, 6, 50, 0.01, 2);
  SearchOptions options;
  options.grid = testing::gridOf(5.0, 20.0, 1);
  options.compare = false;
  options.window = true;
  const std::vector<double> grid = makeGrid(options.grid, baselineDays(set));
  ASSERT_GT(grid.size(), 100u);
  int asked = 0;
  const SpectralWindow cut = spectralWindow(set, grid, 7.0, 1, baselineDays(set), 1, 10, [&] { return ++asked < 3; });
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.scan.size(), 3u);
  EXPECT_TRUE(cut.peaks.empty());
  EXPECT_TRUE(spectralWindow(set, grid, 7.0, 1, baselineDays(set), 1).complete);

  const std::vector<ScanPoint> scan = scanPeriods(searchSet(set, options), grid, 1, 1);
  ASSERT_TRUE(analyseScan(set, options, grid, scan, true).window);
  options.keepGoing = [] { return false; };
  const SearchResult stopped = analyseScan(set, options, grid, scan, true);
  EXPECT_FALSE(stopped.window);
  ASSERT_FALSE(stopped.minima.empty());
  for (const FoundMinimum& m : stopped.minima) EXPECT_NE(m.alias, "window");
}

TEST(SpectralWindow, TheSinusoidHasFullPowerAtItsOwnPeriod) {
  const ObservationSet set = testing::syntheticStar(7.0, testing::sinusoid, 20, 6, 50, 0.01, 2);
  const std::vector<double> grid = {6.9, 7.0, 7.1};
  const SpectralWindow window = spectralWindow(set, grid, 7.0, 2, baselineDays(set), 1);
  ASSERT_EQ(window.power.size(), 3u);
  EXPECT_NEAR(window.power[1], 1.0, 1e-4);
  EXPECT_LT(window.power[0], 0.9);
}

}  // namespace
}  // namespace lcfit::analysis
