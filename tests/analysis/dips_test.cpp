// One minimum per dip, however rough its bottom; the parabola at the bottom and its sigma.
#include "analysis/dips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace lcfit::analysis {
namespace {

ScanPoint point(double period, double dsp) {
  ScanPoint p;
  p.period = period;
  p.order = 4;
  p.dsp = static_cast<float>(dsp);
  p.pe = p.dsp;
  return p;
}

// DSP^2 = s0 (1 + (P - centre)^2 / (nu sigma^2)): a dip whose 1-sigma half width is `sigma`.
double dipDsp(double period, double centre, double sigma, double nu, double s0 = 4.0) {
  const double d = (period - centre) / sigma;
  return std::sqrt(s0 * (1.0 + d * d / nu));
}

// The dips by their definition, point by point: a local minimum (below the point before, no
// higher than the one after) whose scan rises by more than the threshold on both sides before
// the nearest lower point (of equal ones the earlier counts as lower); deepest first, of equal
// ones the earlier.
std::vector<Dip> dipsByDefinition(const std::vector<ScanPoint>& scan, double nu, std::size_t maxCount) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < scan.size(); ++i)
    if (scan[i].fitted() && std::isfinite(scan[i].dsp)) at.push_back(i);
  const auto value = [&](std::size_t k) { return static_cast<double>(scan[at[k]].dsp); };
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<Dip> dips;
  for (std::size_t k = 1; k + 1 < at.size(); ++k) {
    const double v = value(k);
    if (!(v < value(k - 1) && v <= value(k + 1))) continue;
    double left = inf, right = inf, highest = v;
    for (std::size_t j = k; j-- > 0;) {
      if (value(j) <= v) {
        left = highest;
        break;
      }
      highest = std::max(highest, value(j));
    }
    highest = v;
    for (std::size_t j = k + 1; j < at.size(); ++j) {
      if (value(j) < v) {
        right = highest;
        break;
      }
      highest = std::max(highest, value(j));
    }
    const double prominence = std::min(left, right) - v;
    if (std::isfinite(prominence) && !(prominence > dipThreshold(v, nu))) continue;
    dips.push_back({at[k], prominence});
  }
  std::stable_sort(dips.begin(), dips.end(),
                   [&](const Dip& a, const Dip& b) { return scan[a.lowest].dsp < scan[b.lowest].dsp; });
  if (dips.size() > maxCount) dips.resize(maxCount);
  return dips;
}

TEST(Dips, TheDipsOfLongRoughScansAreThoseOfTheDefinition) {
  // Scans long enough to be walked a block at a time: several dips of a few widths on a rough,
  // rounded (so tied) curve, flat stretches longer than a block, unfitted points, and for some a
  // floor where the noise alone makes dips.
  std::mt19937 random(7);
  for (int trial = 0; trial < 12; ++trial) {
    const double nu = trial % 3 == 0 ? 30.0 : 400.0;
    const std::size_t n = 3000 + 1500 * static_cast<std::size_t>(trial % 4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> centres, widths;
    for (int d = 0; d < 2 + trial % 5; ++d) {
      centres.push_back(unit(random) * static_cast<double>(n));
      widths.push_back(5.0 + 200.0 * unit(random));
    }
    const double rounding = trial % 2 == 0 ? 1e-3 : 1e-5;
    std::vector<ScanPoint> scan;
    for (std::size_t i = 0; i < n; ++i) {
      double dsp = 2.0 + 0.05 * unit(random) * (trial % 4 == 3 ? 1.0 : 0.01);
      for (std::size_t d = 0; d < centres.size(); ++d) {
        const double x = (static_cast<double>(i) - centres[d]) / widths[d];
        dsp -= (0.3 + 0.1 * static_cast<double>(d)) / (1.0 + x * x);
      }
      // A flat stretch of 150 points, and now and then an unfitted point.
      if (i >= n / 2 && i < n / 2 + 150) dsp = 1.9;
      ScanPoint p = point(1.0 + static_cast<double>(i) * 1e-3, std::round(dsp / rounding) * rounding);
      if (unit(random) < 0.01) p.status = 3;
      scan.push_back(p);
    }
    for (const std::size_t count : {std::size_t{1}, std::size_t{5}, std::size_t{100000}}) {
      const std::vector<Dip> expected = dipsByDefinition(scan, nu, count);
      const std::vector<Dip> found = findDips(scan, nu, count);
      ASSERT_EQ(found.size(), expected.size()) << "trial " << trial << ", count " << count;
      for (std::size_t d = 0; d < found.size(); ++d) {
        EXPECT_EQ(found[d].lowest, expected[d].lowest) << "trial " << trial << ", count " << count << ", dip " << d;
        EXPECT_EQ(found[d].prominence, expected[d].prominence) << "trial " << trial << ", dip " << d;
      }
      if (count == 100000) {
        EXPECT_GT(found.size(), 1u) << "trial " << trial;
      }
    }
  }
}

TEST(Dips, AJaggedBottomIsOneMinimum) {
  // A fine scan across one dip, with a wobble of a few units of the last place on every point,
  // as 32-bit DSP has: many local minima, one dip.
  std::vector<ScanPoint> scan;
  const double nu = 200;
  for (int i = 0; i <= 2000; ++i) {
    const double period = 5.2 + i * 1e-5;
    const double wobble = ((i * 7919) % 11 - 5) * 2e-7;
    scan.push_back(point(period, dipDsp(period, 5.21, 0.002, nu) * (1 + wobble)));
  }
  const std::vector<Dip> dips = findDips(scan, nu, 10);
  ASSERT_EQ(dips.size(), 1u);
  EXPECT_NEAR(scan[dips[0].lowest].period, 5.21, 2e-4);
  const auto bottom = fitBottom(scan, dips[0].lowest, nu);
  ASSERT_TRUE(bottom);
  EXPECT_NEAR(bottom->period, 5.21, 1e-5);
  const auto sigma = periodSigma(*bottom, nu);
  ASSERT_TRUE(sigma);
  EXPECT_NEAR(*sigma, 0.002, 0.0001);
}

TEST(Dips, SeparateDipsDeepestFirstAndNeverAtTheEnds) {
  std::vector<ScanPoint> scan;
  const double nu = 100;
  // Dips at 3 (deeper), 6 and at the very start (falling to the first point: not a minimum).
  for (int i = 0; i <= 900; ++i) {
    const double period = 1.0 + i * 0.01;
    const double dsp = std::min({dipDsp(period, 3.0, 0.05, nu, 2.0), dipDsp(period, 6.0, 0.05, nu, 3.0),
                                 dipDsp(period, 0.9, 0.05, nu, 1.0)});
    scan.push_back(point(period, std::min(dsp, 5.0)));
  }
  const std::vector<Dip> dips = findDips(scan, nu, 10);
  ASSERT_EQ(dips.size(), 2u);
  EXPECT_NEAR(scan[dips[0].lowest].period, 3.0, 1e-9);
  EXPECT_NEAR(scan[dips[1].lowest].period, 6.0, 1e-9);
  EXPECT_EQ(findDips(scan, nu, 1).size(), 1u);
}

TEST(Dips, ABottomFromThreeCoarsePointsAgreesWithAFineOne) {
  // The parabola in DSP^2 is exact for this dip, so three coarse points give the same sigma as a
  // fine scan.
  const double nu = 300, centre = 7.3, sigma = 0.001;
  std::vector<ScanPoint> coarse;
  for (int i = -1; i <= 1; ++i) coarse.push_back(point(centre + 0.0003 + i * 0.004, dipDsp(centre + 0.0003 + i * 0.004, centre, sigma, nu)));
  const auto bottom = fitBottom(coarse, 1, nu);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->points, 3u);
  EXPECT_NEAR(bottom->period, centre, 2e-5);
  EXPECT_NEAR(*periodSigma(*bottom, nu), sigma, 5e-5);
  // No neighbour on one side: no bottom.
  EXPECT_FALSE(fitBottom(std::span(coarse).first(2), 1, nu));
}

TEST(Dips, UnfittedPointsAreLeftOut) {
  std::vector<ScanPoint> scan;
  for (int i = 0; i <= 100; ++i) scan.push_back(point(1.0 + i * 0.01, dipDsp(1.0 + i * 0.01, 1.5, 0.02, 50)));
  scan[50].status = 3;  // the bottom itself could not be fitted
  scan[50].dsp = std::nanf("");
  const std::vector<Dip> dips = findDips(scan, 50, 10);
  ASSERT_EQ(dips.size(), 1u);
  EXPECT_TRUE(dips[0].lowest == 49 || dips[0].lowest == 51);
}

}  // namespace
}  // namespace lcfit::analysis
