// The screened scan against the exact one: the same answers to the bit, and a bound on the
// screen's deviation that holds over every trial of the grid.
#include "analysis/screened_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "analysis/bootstrap.h"
#include "analysis/false_alarm.h"
#include "analysis/screen.h"
#include "analysis/search.h"
#include "analysis/search_report.h"
#include "import/observation_input.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

using testing::gridOf;

// `curves` light curves of `perCurve` observations, each on a night of its own (0.3 d) spread
// over `spanDays`, each with a zero point of its own, of a star of the given period and
// shape with Gaussian scatter `noise`.
ObservationSet nightlyStar(double periodHours, int curves, int perCurve, double spanDays, double noise,
                           unsigned seed, double uncertainty = 0.01) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> within(0.0, 0.3), offset(-0.5, 0.5);
  std::normal_distribution<double> scatter(0.0, noise);
  import::ImportedSet set;
  set.title = "NIGHTS";
  for (int c = 0; c < curves; ++c) {
    import::ImportedCurve curve;
    curve.label = std::to_string(c);
    const double night = 55000.3 + (curves > 1 ? spanDays * c / (curves - 1) : 0.0);
    const double zero = 12.0 + offset(random);
    std::vector<double> times;
    for (int k = 0; k < perCurve; ++k) times.push_back(night + (curves > 1 ? within(random) : spanDays * k / perCurve));
    std::sort(times.begin(), times.end());
    for (const double t : times) {
      const double phase = std::fmod((t - 55000.0) * 24.0 / periodHours, 1.0);
      const double shape = 0.3 * std::sin(2 * M_PI * phase) + 0.1 * std::cos(4 * M_PI * phase + 0.4) +
                           0.05 * std::sin(6 * M_PI * phase + 1.0);
      curve.observations.push_back(
          {.time = t, .magnitude = zero + shape + scatter(random), .uncertainty = static_cast<float>(uncertainty)});
    }
    set.curves.push_back(std::move(curve));
  }
  return import::observationSetFrom(set);
}

struct Comparison {
  double largestDeviation = 0.0;
  ScreenSummary screen;
};

// The screened search and the exact one of `set`: equal JSON, and every trusted trial's screen
// within the bound the screened search used.
Comparison expectScreenedMatchesExact(const ObservationSet& set, SearchOptions options, const std::string& name) {
  Comparison out;
  const ObservationSet searched = searchSet(set, options);
  const std::vector<double> grid = makeGrid(options.grid, baselineDays(searched));
  options.exactScan = true;
  const std::vector<ScanPoint> exactPoints = searchScan(searched, options, grid);
  const SearchResult exact = analyseScan(set, options, grid, exactPoints, true);
  options.exactScan = false;
  const SearchResult screened = search(set, options);
  out.screen = screened.screen;
  EXPECT_TRUE(screened.screen.screened) << name << ": " << screened.screen.reason;
  EXPECT_EQ(searchJson(screened), searchJson(exact)) << name;

  double deepest = 1e300;
  for (const ScanPoint& point : exactPoints)
    if (point.fitted()) deepest = std::min(deepest, static_cast<double>(point.dsp));
  const std::vector<ScreenedTrial> screen =
      screenTrials(searched, grid, options.grid.order, searchWorkers(options));
  std::size_t untrusted = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (!screen[i].trusted) {
      ++untrusted;
      continue;
    }
    EXPECT_TRUE(exactPoints[i].fitted()) << name << ": trial " << i << " trusted but not fitted";
    if (!exactPoints[i].fitted()) continue;
    out.largestDeviation =
        std::max(out.largestDeviation, std::abs(screen[i].dsp - exactPoints[i].dsp));
  }
  EXPECT_LE(out.largestDeviation, screened.screen.bound) << name;
  std::printf("%-28s %8zu trials %7zu exact %6zu untrusted  largest |screened - exact| %.3g (%.2g of the deepest DSP)"
              "  bound %.3g\n",
              name.c_str(), grid.size(), screened.screen.exactFits, untrusted, out.largestDeviation,
              out.largestDeviation / deepest, screened.screen.bound);
  return out;
}

SearchOptions optionsFor(GridRequest grid) {
  SearchOptions options;
  options.grid = grid;
  return options;
}

TEST(ScreenedScan, RealDataGivesTheExactScansAnswers) {
  struct RealCase {
    const char* file;
    GridRequest grid;
  };
  const RealCase cases[] = {
      {"EROS.V", gridOf(2.0, 12.0, 4, 200.0)},
      {"CEP0002.V", gridOf(40.0, 120.0, 4, 2.0)},
      {"CEP0227.V", gridOf(60.0, 120.0, 4, 2.0)},
      {"RRL21992.V", gridOf(14.5, 15.5, 4)},
      {"CERES.V", gridOf(4.0, 20.0, 2, 20.0)},
  };
  for (const RealCase& c : cases) {
    const ObservationSet set =
        import::readObservationInput(std::string(LCFIT_REALDATA_DIR) + "/" + c.file, import::ImportOptions{});
    expectScreenedMatchesExact(set, optionsFor(c.grid), c.file);
  }
}

TEST(ScreenedScan, SyntheticStarsGiveTheExactScansAnswers) {
  struct StarCase {
    int curves;
    int perCurve;
    double spanDays;
    std::int32_t order;
    double shortest, longest;
    double oversample = 10.0;
  };
  const StarCase cases[] = {
      {1, 300, 3.0, 1, 1.0, 30.0, 40.0},       // one light curve, short baseline
      {1, 400, 20.0, 4, 2.0, 40.0},
      {1, 200, 2.0, 10, 3.0, 30.0, 20.0},      // order 10
      {8, 30, 40.0, 3, 2.0, 30.0},
      {30, 12, 300.0, 2, 3.0, 20.0},     // long baseline, many zero points
      {64, 5, 1800.0, 3, 6.0, 9.0},      // nightly zero points over five years
      {100, 6, 120.0, 6, 5.0, 10.0},
  };
  int seed = 1;
  for (const StarCase& c : cases) {
    const ObservationSet set = nightlyStar(7.3, c.curves, c.perCurve, c.spanDays, 0.02, seed++);
    char name[80];
    std::snprintf(name, sizeof name, "%d curves, order %d, %.0f d", c.curves, c.order, c.spanDays);
    expectScreenedMatchesExact(set, optionsFor(gridOf(c.shortest, c.longest, c.order, c.oversample)), name);
  }
}

// A grid reaching far beyond the baseline: there the harmonics hardly change over a night, and
// taking out each night's zero point leaves nothing the double-precision sums can trust.
TEST(ScreenedScan, IllConditionedTrialsAreFittedExactly) {
  const ObservationSet set = nightlyStar(7.3, 6, 40, 3.0, 0.02, 7);
  SearchOptions options = optionsFor(gridOf(4.0, 2000.0, 2, 200.0));
  const SearchResult screened = search(set, options);
  ASSERT_TRUE(screened.screen.screened) << screened.screen.reason;
  EXPECT_GT(screened.screen.untrusted, 0u);
  const ObservationSet searched = searchSet(set, options);
  const std::vector<double> grid = makeGrid(options.grid, baselineDays(searched));
  const std::vector<ScreenedTrial> screen = screenTrials(searched, grid, 2, 1);
  std::vector<ScanPoint> points;
  options.exactScan = false;
  points = searchScan(searched, options, grid);
  ASSERT_EQ(points.size(), grid.size());
  std::size_t longUntrusted = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (!screen[i].trusted) {
      EXPECT_TRUE(points[i].exact) << "trial " << i;
      if (grid[i] > 24.0 * 3.0 * 4) ++longUntrusted;
    }
  }
  EXPECT_GT(longUntrusted, 0u);
  expectScreenedMatchesExact(set, optionsFor(gridOf(4.0, 2000.0, 2, 200.0)), "beyond the baseline");
}

// A set whose every trial is near singular for the screen: the whole scan is exact and says so.
TEST(ScreenedScan, NoScreenWithoutSoundTrialsFallsBackToExactFits) {
  // Observations at only four distinct times: every harmonic beyond the first is determined by
  // the same four numbers, so the order-3 system is singular at every period.
  import::ImportedSet imported;
  imported.title = "FOUR";
  import::ImportedCurve curve;
  curve.label = "A";
  for (int k = 0; k < 40; ++k)
    curve.observations.push_back({.time = 55000.1 + 0.05 * (k % 4), .magnitude = 12.0f + 0.01f * static_cast<float>(k % 7),
                                  .uncertainty = 0.01f});
  imported.curves.push_back(curve);
  const ObservationSet set = import::observationSetFrom(imported);
  SearchOptions options = optionsFor(gridOf(1.0, 3.0, 3, 10.0, 0.0005));
  const SearchResult screened = search(set, options);
  EXPECT_EQ(screened.screen.untrusted, makeGrid(options.grid, baselineDays(set)).size());
  options.exactScan = true;
  const SearchResult exact = search(set, options);
  EXPECT_EQ(searchJson(screened), searchJson(exact));
  EXPECT_EQ(screened.failed, exact.failed);
}

// A star all but without noise: at its period the fit explains nearly all the scatter, and chi^2
// is the difference of two near-equal sums the screen's double precision cannot take. Those
// trials are left to the exact fit; the scan stays screened elsewhere, and its answers and bound
// hold.
TEST(ScreenedScan, ANearlyPerfectFitIsLeftToTheExactFit) {
  const SearchOptions options = optionsFor(gridOf(2.0, 30.0, 3, 10.0));
  // The star's period on a trial of the grid (the times, and so the grid, do not depend on it),
  // its shape of three harmonics fitted whole at order 3.
  const std::vector<double> grid = makeGrid(options.grid, baselineDays(nightlyStar(7.3, 1, 300, 20.0, 1e-6, 5)));
  const double period = *std::min_element(grid.begin(), grid.end(), [](double a, double b) {
    return std::abs(a - 7.3) < std::abs(b - 7.3);
  });
  const ObservationSet set = nightlyStar(period, 1, 300, 20.0, 1e-6, 5, 0.001);
  const ObservationSet searched = searchSet(set, options);
  ASSERT_EQ(makeGrid(options.grid, baselineDays(searched)), grid);
  const std::vector<ScreenedTrial> screen = screenTrials(searched, grid, 3, searchWorkers(options));
  const std::vector<ScanPoint> points = searchScan(searched, options, grid);
  ASSERT_EQ(points.size(), grid.size());
  std::size_t nearPeriod = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (std::abs(grid[i] - period) < 1e-3 && !screen[i].trusted) {
      ++nearPeriod;
      EXPECT_TRUE(points[i].exact) << "trial " << i;
    }
  }
  EXPECT_GT(nearPeriod, 0u);
  const Comparison compared = expectScreenedMatchesExact(set, options, "nearly without noise");
  EXPECT_TRUE(compared.screen.screened);
  EXPECT_FALSE(compared.screen.foundOut);
}

}  // namespace
}  // namespace lcfit::analysis

namespace lcfit::analysis {
namespace {

// A screen gone wrong is found out by the exact fits it is checked against, and the scan is
// then the exact one, saying why: a screen off by 5% throughout (the sample's deviation gives a
// bound beyond any use), and one off by more than its bound at a single trial at the bottom of
// the deepest dip (where the exact fits are made).
TEST(ScreenedScan, AScreenFoundOutFallsBackToExactFits) {
  const ObservationSet set = nightlyStar(7.3, 8, 30, 40.0, 0.02, 4);
  const GridRequest grid = gridOf(2.0, 30.0, 3);
  const std::vector<double> periods = makeGrid(grid, baselineDays(set));
  SearchOptions options = optionsFor(grid);
  options.exactScan = true;
  const std::vector<ScanPoint> exact = searchScan(set, options, periods);
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < exact.size(); ++i)
    if (exact[i].dsp < exact[deepest].dsp) deepest = i;
  ScreenedScanRequest request;
  request.order = 3;
  request.workers = searchWorkers(options);
  request.degreesOfFreedom = set.NTOT() - set.NLC() - 6;
  const auto expectExactFallback = [&](const std::function<void(std::span<ScreenedTrial>)>& fault,
                                       const std::string& reason) {
    request.alterScreen = fault;
    ScreenSummary summary;
    const std::vector<ScanPoint> points = screenedScan(set, periods, request, &summary);
    EXPECT_FALSE(summary.screened);
    EXPECT_TRUE(summary.foundOut);
    EXPECT_EQ(summary.reason, reason);
    ASSERT_EQ(points.size(), exact.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_TRUE(points[i].exact) << i;
      ASSERT_EQ(points[i].dsp, exact[i].dsp) << i;
    }
  };
  expectExactFallback(
      [](std::span<ScreenedTrial> screen) {
        for (ScreenedTrial& trial : screen) trial.dsp *= 1.05;
      },
      "the screen lies too far from the exact fits");
  // Without the fault the screen holds, and its bound is what the fault must exceed.
  request.alterScreen = {};
  ScreenSummary sound;
  screenedScan(set, periods, request, &sound);
  ASSERT_TRUE(sound.screened) << sound.reason;
  expectExactFallback(
      [&](std::span<ScreenedTrial> screen) { screen[deepest].dsp = exact[deepest].dsp + 3 * sound.bound; },
      "a screened value lies beyond the bound from its exact fit");
}

}  // namespace
}  // namespace lcfit::analysis

namespace lcfit::analysis {
namespace {

// The bootstrap's screened scans count what its exact scans count: a real star whose best
// minimum no resampled scan reaches, and a star lost in its noise, whose resampled scans often do.
TEST(ScreenedScan, BootstrapCountsWhatExactScansCount) {
  struct BootstrapCase {
    std::string name;
    ObservationSet set;
    GridRequest grid;
  };
  const BootstrapCase cases[] = {
      {"CEP0002", import::readObservationInput(std::string(LCFIT_REALDATA_DIR) + "/CEP0002.V", import::ImportOptions{}),
       gridOf(40.0, 120.0, 4, 2.0)},
      {"noise", nightlyStar(7.3, 4, 40, 30.0, 3.0, 9), gridOf(2.0, 20.0, 2, 40.0)},
  };
  for (const BootstrapCase& c : cases) {
    SearchOptions options = optionsFor(c.grid);
    options.bootstrap = 6;
    options.compare = false;
    const SearchResult screened = search(c.set, options);
    options.exactScan = true;
    const SearchResult exact = search(c.set, options);
    ASSERT_TRUE(exact.bootstrap) << c.name;
    EXPECT_EQ(exact.bootstrap->scans, 6) << c.name;
    EXPECT_EQ(searchJson(screened), searchJson(exact)) << c.name;
    // The screen answered for every draw (no draw fell back to an exact scan).
    const ObservationSet searched = searchSet(c.set, options);
    const std::vector<double> grid = makeGrid(options.grid, baselineDays(searched));
    ScreenedScanRequest request;
    request.order = options.grid.order;
    request.workers = searchWorkers(options);
    int answered = 0;
    for (std::int32_t draw = 0; draw < 6; ++draw) {
      bool stopped = false;
      answered += screenedReaches(resampledSet(searched, options.seed, draw), grid, request, exact.minima[0].dsp,
                                  stopped)
                      .has_value();
    }
    EXPECT_EQ(answered, 6) << c.name;
    std::printf("%s: %d of %d resampled scans as deep, %zu trials\n", c.name.c_str(), exact.bootstrap->asDeep,
                exact.bootstrap->scans, grid.size());
  }
}

// A resampled scan whose deepest exact DSP is the threshold itself is as deep; with the threshold
// one float below, it is not. The screen, some 10^-5 of the DSP off, cannot tell the two apart:
// only the exact fits of the trials whose range reaches the threshold can, and the bootstrap's
// screened scans must count by them.
TEST(ScreenedScan, BootstrapDecidesAtItsThresholdByExactFits) {
  const ObservationSet set = nightlyStar(7.3, 4, 40, 30.0, 0.05, 3);
  SearchOptions options = optionsFor(gridOf(2.0, 20.0, 2, 10.0));
  const ObservationSet searched = searchSet(set, options);
  const std::vector<double> grid = makeGrid(options.grid, baselineDays(searched));
  const std::int32_t workers = searchWorkers(options);
  const std::uint64_t seed = 1;
  const ObservationSet resampled = resampledSet(searched, seed, 0);
  float deepest = std::numeric_limits<float>::infinity();
  for (const ScanPoint& point : scanPeriods(resampled, grid, 2, workers))
    if (point.fitted()) deepest = std::min(deepest, point.dsp);
  ASSERT_TRUE(std::isfinite(deepest));
  // The best minimum's DSP that the bootstrap turns into `threshold` for draw 0.
  const double ratio = zeroPointChiSquare(resampled) / zeroPointChiSquare(searched);
  const auto bestFor = [&](float threshold) {
    float best = static_cast<float>(threshold / std::sqrt(ratio));
    for (int step = 0; step < 64 && static_cast<float>(best * std::sqrt(ratio)) != threshold; ++step)
      best = std::nextafter(best, static_cast<float>(best * std::sqrt(ratio)) < threshold ? 1e30f : 0.0f);
    EXPECT_EQ(static_cast<float>(best * std::sqrt(ratio)), threshold);
    return best;
  };
  ScreenedScanRequest request;
  request.order = 2;
  request.workers = workers;
  for (const float threshold : {deepest, std::nextafter(deepest, 0.0f)}) {
    const float best = bestFor(threshold);
    const bool deep = threshold == deepest;
    bool stopped = false;
    EXPECT_EQ(screenedReaches(resampled, grid, request, threshold, stopped), std::optional<bool>(deep)) << threshold;
    const BootstrapResult screened = bootstrapFalseAlarm(searched, grid, 2, best, 1, seed, workers, {}, false);
    const BootstrapResult exact = bootstrapFalseAlarm(searched, grid, 2, best, 1, seed, workers, {}, true);
    EXPECT_EQ(exact.asDeep, deep ? 1 : 0) << threshold;
    EXPECT_EQ(screened.asDeep, exact.asDeep) << threshold;
    EXPECT_EQ(screened.scans, 1);
  }
}

}  // namespace
}  // namespace lcfit::analysis
