// The minima of scans read back without the observations: one per dip however fine the scan,
// best first, never at an end, a dip crossed by two scans counted once; the uncertainty from
// the bottom's curvature in DSP^2; the alias positions named as the relations are.
#include "analysis/scan_minima.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/aliases.h"

namespace lcfit::analysis {
namespace {

// DSP^2 = depth^2 + c (P - centre)^2 on an even grid: the chi-square's shape near a minimum.
std::vector<ScanPoint> dip(double from, double step, int count, double centre, double depth, double c) {
  std::vector<ScanPoint> points;
  for (int i = 0; i < count; ++i) {
    ScanPoint point;
    point.period = from + i * step;
    point.order = 4;
    point.dsp = static_cast<float>(std::sqrt(depth * depth + c * (point.period - centre) * (point.period - centre)));
    points.push_back(point);
  }
  return points;
}

std::vector<FoundMinimum> minimaOf(std::initializer_list<std::span<const ScanPoint>> curves, double nu,
                                   std::size_t count = 10) {
  MinimaRequest request;
  request.degreesOfFreedom = nu;
  request.count = count;
  const std::vector<std::span<const ScanPoint>> all(curves);
  return minimaOfScans(all, request);
}

TEST(ScanMinima, VertexAndSigmaOfTheBottomWithoutAFit) {
  const std::vector<ScanPoint> scan = dip(5.0, 0.001, 500, 5.26341, 7.0, 3000.0);
  const double nu = 205;
  const std::vector<FoundMinimum> minima = minimaOf({scan}, nu);
  ASSERT_EQ(minima.size(), 1u);
  const FoundMinimum& best = minima[0];
  EXPECT_EQ(best.rank, 1);
  EXPECT_EQ(best.alias, "best");
  EXPECT_TRUE(best.scanOnly);
  EXPECT_TRUE(std::isnan(best.pe));
  EXPECT_NEAR(best.period, 5.26341, 2e-6);
  EXPECT_EQ(best.periodText, "5.26341000");
  EXPECT_EQ(best.settingsLine, "    45.26341000   0.00001    1");
  EXPECT_NEAR(best.dsp, 7.0, 1e-4);
  // dsp^2 + c sigma^2 = dsp^2 (1 + 1/nu)
  ASSERT_TRUE(best.sigma.has_value());
  EXPECT_NEAR(*best.sigma, std::sqrt(49.0 / nu / 3000.0), 1e-3 * *best.sigma);
  EXPECT_NEAR(best.scanPeriod, 5.263, 1e-9);
}

TEST(ScanMinima, OnePerDipOnAFineRoughScanWithTheCoarseScansSigma) {
  // The 32-bit DSP of a fine scan is rough at its bottom: many local minima, one dip.
  const double nu = 205;
  std::vector<ScanPoint> fine = dip(5.20, 0.00002, 6000, 5.26341, 7.0, 3000.0);
  for (std::size_t i = 0; i < fine.size(); ++i) fine[i].dsp += static_cast<float>(2e-6 * ((i * 7919) % 5));
  const std::vector<ScanPoint> coarse = dip(4.8, 0.01, 100, 5.26341, 7.0, 3000.0);
  const auto fineMinima = minimaOf({fine}, nu);
  const auto coarseMinima = minimaOf({coarse}, nu);
  ASSERT_EQ(fineMinima.size(), 1u);
  ASSERT_EQ(coarseMinima.size(), 1u);
  ASSERT_TRUE(fineMinima[0].sigma && coarseMinima[0].sigma);
  EXPECT_NEAR(*fineMinima[0].sigma, *coarseMinima[0].sigma, 0.05 * *coarseMinima[0].sigma);
}

TEST(ScanMinima, BestFirstAtMostTheCountAndNeverAtAnEnd) {
  // Seven dips of different depth, then a last point lower than all of them.
  std::vector<ScanPoint> scan;
  const double depths[] = {5.0, 3.0, 6.0, 1.0, 4.0, 2.0, 7.0};
  for (int i = 0; i < 700; ++i) {
    ScanPoint point;
    point.period = 1.0 + i * 0.01;
    const double offset = point.period - (1.505 + i / 100);
    point.dsp = static_cast<float>(depths[i / 100] + 50 * offset * offset);
    scan.push_back(point);
  }
  ScanPoint last;
  last.period = 8.0;
  last.dsp = 0.1f;
  scan.push_back(last);
  const std::vector<FoundMinimum> minima = minimaOf({scan}, 0.0, 5);
  ASSERT_EQ(minima.size(), 5u);
  const double expected[] = {4.505, 6.505, 2.505, 5.505, 1.505};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(minima[i].period, expected[i], 1e-4) << i;
    EXPECT_EQ(minima[i].rank, static_cast<int>(i + 1));
    EXPECT_FALSE(minima[i].sigma.has_value()) << "no degrees of freedom, no uncertainty";
  }
}

TEST(ScanMinima, TheSameDipScannedTwiceCountsOnceFromTheFinerScan) {
  const auto coarse = dip(4.0, 0.05, 60, 5.2634, 7.0, 300.0);
  const auto second = dip(8.0, 0.05, 20, 8.5, 9.0, 300.0);
  const auto fine = dip(5.20, 0.002, 60, 5.2634, 7.0, 300.0);
  const std::vector<FoundMinimum> minima = minimaOf({coarse, second, fine}, 205);
  ASSERT_EQ(minima.size(), 2u);
  EXPECT_EQ(minima[0].curve, 2u);
  EXPECT_NEAR(minima[0].scanPeriod, 5.264, 1e-9);
  EXPECT_EQ(minima[1].curve, 1u);
  EXPECT_NEAR(minima[1].period, 8.5, 1e-4);
}

TEST(ScanMinima, AMonotonicScanHasNone) {
  std::vector<ScanPoint> scan = dip(5.0, 0.01, 30, 4.0, 1.0, 10.0);
  EXPECT_TRUE(minimaOf({scan}, 100).empty());
}

TEST(AliasPositions, NamedAsTheRelationsAndOnlyWhereTheBaselineAllowsThem) {
  const double best = 5.0;  // 4.8 cycles per day
  for (const double baseline : {0.3, 10.0, 800.0}) {
    const std::vector<AliasPosition> positions = aliasPositions(best, baseline);
    std::size_t expected = 2 + (baseline >= 1 ? 2 : 0) + (baseline >= 365.25 ? 2 : 0);
    ASSERT_EQ(positions.size(), expected) << baseline;
    for (const AliasPosition& position : positions)
      EXPECT_EQ(aliasRelation(best, position.periodHours, baseline, 4), position.relation) << position.relation;
  }
  EXPECT_EQ(aliasPositions(5.0, 0.3)[0].periodHours, 10.0);
  EXPECT_EQ(aliasPositions(5.0, 0.3)[1].periodHours, 2.5);
  // No alias at a negative frequency: 1-day -1 of a 30 h period is left out.
  for (const AliasPosition& position : aliasPositions(30.0, 10.0)) EXPECT_GT(position.periodHours, 0.0);
  EXPECT_EQ(aliasPositions(30.0, 10.0).size(), 3u);
}

}  // namespace
}  // namespace lcfit::analysis
