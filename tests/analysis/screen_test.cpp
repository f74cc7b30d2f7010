// The screen's loops on every vector unit this machine runs: the same values to the bit as the
// portable code, and those values the weighted least-squares fit's, worked out another way.
#include "analysis/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/double_check.h"
#include "import/observation_input.h"

namespace lcfit::analysis {
namespace {

// `curves` light curves of `perCurve` observations at random times over `spanDays`, each with a
// zero point of its own, a star of 7.3 h with three harmonics, noise 0.02, uncertainties of
// 0.005 to 0.03 (so that the weights differ from row to row). Counts that are not whole groups
// of eight rows exercise each light curve's padding.
ObservationSet starOf(int curves, int perCurve, double spanDays, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0.0, spanDays), offset(-0.5, 0.5), error(0.005, 0.03);
  std::normal_distribution<double> noise(0.0, 0.02);
  import::ImportedSet set;
  set.title = "STAR";
  for (int c = 0; c < curves; ++c) {
    import::ImportedCurve curve;
    curve.label = std::to_string(c);
    const double zero = 12.0 + offset(random);
    std::vector<double> times;
    for (int k = 0; k < perCurve; ++k) times.push_back(55000.0 + at(random));
    std::sort(times.begin(), times.end());
    for (const double t : times) {
      const double phase = std::fmod((t - 55000.0) * 24.0 / 7.3, 1.0);
      const double shape = 0.3 * std::sin(2 * M_PI * phase) + 0.1 * std::cos(4 * M_PI * phase + 0.4) +
                           0.05 * std::sin(6 * M_PI * phase + 1.0);
      curve.observations.push_back({.time = t,
                                    .magnitude = zero + shape + noise(random),
                                    .uncertainty = static_cast<float>(error(random))});
    }
    set.curves.push_back(std::move(curve));
  }
  return import::observationSetFrom(set);
}

// Grids of the three kinds the screen treats apart: even in frequency (phases carried by one
// rotation), even in period (a rotation and its second-order correction), and uneven (each
// trial's phases worked out afresh).
std::vector<double> gridOfKind(int kind, double shortest, double longest, std::size_t count) {
  std::vector<double> periods(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(count - 1);
    if (kind == 0) periods[i] = 1.0 / (1.0 / longest + x * (1.0 / shortest - 1.0 / longest));
    if (kind == 1) periods[i] = shortest + x * (longest - shortest);
    if (kind == 2) periods[i] = shortest + (longest - shortest) * x * x;
  }
  return periods;
}

// The widest target again however a test ends.
struct TargetChosen {
  explicit TargetChosen(ScreenTarget target) { chosen = chooseScreenTarget(target); }
  ~TargetChosen() { chooseScreenTarget(std::nullopt); }
  bool chosen = false;
};

TEST(Screen, EveryVectorTargetGivesThePortableValues) {
  struct Case {
    int curves, perCurve;
    double spanDays;
    std::int32_t order;
    int grid;
  };
  // Orders with a loop of their own (1 to 6) and the general one (7, 12, 20), one and many
  // light curves, the three kinds of grid.
  const Case cases[] = {
      {1, 301, 30.0, 1, 0},  {1, 203, 30.0, 4, 1}, {3, 45, 60.0, 2, 2},  {5, 29, 100.0, 6, 0},
      {1, 257, 20.0, 7, 1},  {7, 33, 200.0, 3, 1}, {2, 150, 40.0, 12, 2}, {1, 400, 10.0, 20, 0},
      {12, 9, 400.0, 5, 2},
  };
  const std::vector<ScreenTarget> targets = supportedScreenTargets();
  std::string names;
  for (const ScreenTarget target : targets) names += std::string(names.empty() ? "" : ", ") + std::string(screenTargetName(target));
  std::printf("screen targets of this machine: %s\n", names.c_str());
  ASSERT_EQ(targets.front(), ScreenTarget::portable);
  unsigned seed = 1;
  for (const Case& c : cases) {
    const ObservationSet set = starOf(c.curves, c.perCurve, c.spanDays, seed++);
    const std::vector<double> grid = gridOfKind(c.grid, 2.0, 20.0, 1500);
    std::vector<ScreenedTrial> portable;
    {
      const TargetChosen chosen(ScreenTarget::portable);
      ASSERT_TRUE(chosen.chosen);
      EXPECT_EQ(screenTarget(), ScreenTarget::portable);
      portable = screenTrials(set, grid, c.order, 3);
    }
    const std::string name = std::to_string(c.curves) + " curves, order " + std::to_string(c.order) + ", grid " +
                             std::to_string(c.grid);
    // The portable values are the fit's: each trusted trial's DSP as a double-precision QR of
    // the same design matrix gives it (the two differ by the 32-bit rounding of the weights and
    // magnitudes the screen sums, some 10^-7).
    std::size_t trusted = 0;
    for (std::size_t i = 0; i < grid.size(); i += 7) {
      if (!portable[i].trusted) continue;
      ++trusted;
      const DoubleFit reference = fitInDouble(set, grid[i], c.order);
      ASSERT_TRUE(reference.determined) << name << ", trial " << i;
      EXPECT_NEAR(portable[i].dsp, reference.dsp, 1e-5 * reference.dsp) << name << ", trial " << i;
    }
    EXPECT_GT(trusted, grid.size() / 7 / 2) << name;
    for (const ScreenTarget target : targets) {
      const TargetChosen chosen(target);
      ASSERT_TRUE(chosen.chosen);
      EXPECT_EQ(screenTarget(), target);
      const std::vector<ScreenedTrial> screened = screenTrials(set, grid, c.order, 3);
      ASSERT_EQ(screened.size(), portable.size());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < grid.size(); ++i) {
        // To the bit, and the same judgement of soundness.
        if (screened[i].trusted != portable[i].trusted || std::memcmp(&screened[i].dsp, &portable[i].dsp, sizeof(double)) != 0)
          ++differ;
      }
      EXPECT_EQ(differ, 0u) << name << " on " << screenTargetName(target);
    }
  }
  // Nothing chosen: the widest.
  EXPECT_EQ(screenTarget(), targets.back());
}

}  // namespace
}  // namespace lcfit::analysis
