// Cutting a scan file into runs and points, finding its deepest minima, and what the table
// derives from a minimum.
#include "lcplot/periodogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/case_names.h"

namespace lcfit::lcplot {
namespace {

std::vector<ScanRecord> linear(double from, double step, int count, double dspAt = 0.0) {
  std::vector<ScanRecord> records;
  for (int i = 0; i < count; ++i) {
    const double period = std::round((from + i * step) * 1e5) / 1e5;  // as the file holds it
    records.push_back({period, 10.0 + dspAt + i * 0.1});
  }
  return records;
}

std::vector<ScanRecord> joined(std::initializer_list<std::vector<ScanRecord>> parts) {
  std::vector<ScanRecord> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct SplitCase {
  std::string name;
  std::vector<ScanRecord> records;
  std::vector<std::size_t> runSizes;
  std::size_t points;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitRuns : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRuns, RunsAndPoints) {
  const SplitCase& c = GetParam();
  const Periodogram periodogram = splitRuns(c.records);
  std::vector<std::size_t> sizes;
  for (const auto& run : periodogram.runs) sizes.push_back(run.size());
  EXPECT_EQ(sizes, c.runSizes);
  EXPECT_EQ(periodogram.points.size(), c.points);
}

// Order stepping: fits repeated at one period.
std::vector<ScanRecord> stepping(double period, int count) {
  std::vector<ScanRecord> records;
  for (int i = 0; i < count; ++i) records.push_back({period, 5.0 - i * 0.1});
  return records;
}

// A ratio scan whose increment grows by 1 + 2 d / P after every fit.
std::vector<ScanRecord> ratio(double from, double increment, int count) {
  std::vector<ScanRecord> records;
  const double r = 1 + 2 * increment / from;
  double period = from;
  for (int i = 0; i < count; ++i) {
    records.push_back({std::round(period * 1e5) / 1e5, 3.0});
    increment *= r;
    period += increment;
  }
  return records;
}

INSTANTIATE_TEST_SUITE_P(
    Scans, SplitRuns,
    ::testing::Values(
        SplitCase{"one linear scan", linear(5.2, 0.01, 10), {10}, 0},
        SplitCase{"second scan starts lower",
                  joined({linear(5.2, 0.01, 10), linear(5.0, 0.01, 10)}),
                  {10, 10},
                  0},
        SplitCase{
            "scan_turns_back", joined({linear(5.2, 0.01, 10), linear(5.5, -0.01, 6)}), {10, 6}, 0},
        SplitCase{"continued scan is one run",
                  joined({linear(5.2, 0.01, 10), linear(5.3, 0.01, 10)}),
                  {20},
                  0},
        SplitCase{"finer step starts a run",
                  joined({linear(5.2, 0.01, 10), linear(5.3, 0.001, 10)}),
                  {11, 9},
                  0},
        SplitCase{"ratio scan is one run", ratio(3.0, 0.02, 40), {40}, 0},
        SplitCase{"ratio scan downwards", ratio(8.0, -0.05, 20), {20}, 0},
        SplitCase{"order stepping after a scan",
                  joined({linear(5.2, 0.01, 10), stepping(5.27, 5), linear(5.0, 0.01, 4)}),
                  {10, 4},
                  5},
        SplitCase{"order stepping at the last period",
                  joined({linear(5.2, 0.01, 10), stepping(5.29, 3)}),
                  {10},
                  3},
        SplitCase{"stepping then scan elsewhere",
                  joined({stepping(6.0, 3), linear(5.0, 0.01, 5)}),
                  {5},
                  3}),
    ::lcfit::testing::CaseName());

// DSP = depth + b (P - centre)^2 on a grid: the parabola through three of its points is exact.
std::vector<ScanRecord> dip(double from, double step, int count, double centre, double depth,
                            double b) {
  std::vector<ScanRecord> records;
  for (int i = 0; i < count; ++i) {
    const double period = from + i * step;
    records.push_back({period, depth + b * (period - centre) * (period - centre)});
  }
  return records;
}

TEST(DeepestMinima, ParabolaVertexOfAnExactParabola) {
  const Periodogram periodogram = splitRuns(dip(5.0, 0.01, 50, 5.26341, 7.0, 300.0));
  const std::vector<Minimum> minima = deepestMinima(periodogram);
  ASSERT_EQ(minima.size(), 1u);
  EXPECT_NEAR(minima[0].period, 5.26341, 1e-9);
  EXPECT_NEAR(minima[0].dsp, 7.0, 1e-9);
  EXPECT_NEAR(minima[0].curvature, 300.0, 1e-6);
  EXPECT_NEAR(minima[0].lowest.period, 5.26, 1e-12);
  EXPECT_NEAR(minima[0].step, 0.01, 1e-12);
}

TEST(DeepestMinima, UnevenStepsOfARatioScan) {
  std::vector<ScanRecord> records;
  double period = 9.0, increment = 0.05;
  while (period < 11.0) {
    records.push_back({period, 2.0 + 4.0 * (period - 10.123) * (period - 10.123)});
    increment *= 1.05;
    period += increment;
  }
  const std::vector<Minimum> minima = deepestMinima(splitRuns(records));
  ASSERT_EQ(minima.size(), 1u);
  EXPECT_NEAR(minima[0].period, 10.123, 1e-9);
}

TEST(DeepestMinima, BestFirstAtMostFiveAndNeverAtAnEnd) {
  // Seven dips of different depth in one run, and a last record lower than all of them, which
  // is no minimum.
  std::vector<ScanRecord> records;
  const double depths[] = {5.0, 3.0, 6.0, 1.0, 4.0, 2.0, 7.0};
  for (int i = 0; i < 700; ++i) {
    const double period = 1.0 + i * 0.01;
    const int dipIndex = i / 100;
    const double offset = period - (1.505 + dipIndex);
    records.push_back({period, depths[dipIndex] + 50 * offset * offset});
  }
  records.push_back({8.0, 0.1});
  const std::vector<Minimum> minima = deepestMinima(splitRuns(records));
  ASSERT_EQ(minima.size(), 5u);
  const double expected[] = {4.505, 6.505, 2.505, 5.505, 1.505};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(minima[i].period, expected[i], 1e-6) << i;
}

TEST(DeepestMinima, TheSameDipScannedTwiceCountsOnce) {
  // A coarse scan and a fine one over the same dip, and a second, shallower dip.
  const auto coarse = dip(4.0, 0.05, 60, 5.2634, 7.0, 30.0);
  const auto second = dip(8.0, 0.05, 20, 8.5, 9.0, 30.0);
  const auto fine = dip(5.20, 0.002, 60, 5.2634, 7.0, 30.0);
  const std::vector<Minimum> minima = deepestMinima(splitRuns(joined({coarse, second, fine})));
  ASSERT_EQ(minima.size(), 2u);
  EXPECT_NEAR(minima[0].period, 5.2634, 1e-9);
  EXPECT_NEAR(minima[1].period, 8.5, 1e-9);
}

TEST(DeepestMinima, MonotonicScanHasNone) {
  EXPECT_TRUE(deepestMinima(splitRuns(linear(5.0, 0.01, 30))).empty());
}

TEST(PeriodSigma, DspSquaredRisesByOnePerDegreeOfFreedom) {
  const std::vector<Minimum> minima =
      deepestMinima(splitRuns(dip(5.0, 0.01, 50, 5.26341, 7.0, 300.0)));
  ASSERT_EQ(minima.size(), 1u);
  for (const int nu : {1, 10, 205, 10000}) {
    const std::optional<double> sigma = periodSigma(minima[0], nu);
    ASSERT_TRUE(sigma.has_value());
    const double dspThere = 7.0 + 300.0 * *sigma * *sigma;
    EXPECT_NEAR(dspThere * dspThere / (7.0 * 7.0), 1.0 + 1.0 / nu, 1e-12) << nu;
  }
  EXPECT_FALSE(periodSigma(minima[0], 0).has_value());
  EXPECT_FALSE(periodSigma(minima[0], -3).has_value());
}

TEST(SettingsLine, OneFitOfTheOrderAtTheRefinedPeriod) {
  Minimum minimum;
  minimum.period = 5.258114;
  minimum.step = 0.01;
  EXPECT_EQ(settingsLine(minimum, 4), "4,5.25811,0.01000,1");
  minimum.period = 91.1289;
  minimum.step = 0.0000001;  // finer than the file's digits: still a positive increment
  EXPECT_EQ(settingsLine(minimum, 6), "6,91.12890,0.00001,1");
}

}  // namespace
}  // namespace lcfit::lcplot
