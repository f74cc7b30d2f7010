// One minimum per dip, however rough its bottom; the parabola at the bottom and its sigma.
#include "analysis/dips.h"

#include <gtest/gtest.h>

#include <cmath>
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
