// Fits the observations cannot determine, data that do not vary, and sums too long for 32 bits:
// the analysis says so (a status, NaN, no period, double-precision values) instead of reporting
// rounding as a result.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/double_check.h"
#include "analysis/fit_status.h"
#include "analysis/period_scan.h"
#include "analysis/refine.h"
#include "analysis/search.h"
#include "analysis/variability.h"
#include "import/imported_set.h"
#include "import/observation_input.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

double uniform(std::mt19937& random) { return (static_cast<double>(random()) + 0.5) / 4294967296.0; }
double gauss(std::mt19937& random) {
  return std::sqrt(-2 * std::log(uniform(random))) * std::cos(2 * M_PI * uniform(random));
}

template <class Time, class Magnitude>
ObservationSet observations(int count, const Time& time, const Magnitude& magnitude, double error) {
  import::ImportedCurve curve;
  curve.label = "TEST";
  for (int i = 0; i < count; ++i) {
    const double t = time(i);
    curve.observations.push_back({.time = t, .magnitude = magnitude(i, t), .uncertainty = error});
  }
  import::ImportedSet set;
  set.title = "TEST";
  set.curves.push_back(std::move(curve));
  return import::observationSetFrom(set);
}

// 50 observations over 10 days of a 0.1 mag sinusoid of 2.3 days, noise 0.01 = the errors.
ObservationSet sinusoidOverTenDays() {
  std::mt19937 random(5);
  return observations(
      50, [](int i) { return 55000.0 + 10.0 * i / 49; },
      [&](int, double t) { return 15 + 0.1 * std::sin(2 * M_PI * t / 2.3) + 0.01 * gauss(random); }, 0.01);
}

// The same fit with the dialogue's rank tolerance, zero.
TrialFit fitAtToleranceZero(const ObservationSet& set, double period, std::int32_t order) {
  FitTables tables;
  TrialFit fit;
  fitTrial(set, Trial{.step = 1, .fitOrder = order, .period = period, .solverTolerance = 0.0f}, tables, fit);
  return fit;
}

struct UndeterminedCase {
  const char* name;
  ObservationSet set;
  double periodHours;
  std::int32_t order;
};

class Undetermined : public ::testing::TestWithParam<int> {};

std::vector<UndeterminedCase> undeterminedCases() {
  std::mt19937 random(3);
  const auto noisy = [&](int, double) { return 12 + 0.05 * gauss(random); };
  return {
      // Every column but the zero point's is a multiple of it or zero: rank 1 of 3.
      {"identical times", observations(40, [](int) { return 55003.3; }, noisy, 0.01), 7.0, 1},
      // Two values per column: rank 2 of 3.
      {"two distinct times", observations(40, [](int i) { return 55001.0 + 0.4 * (i % 2); }, noisy, 0.01), 7.0, 1},
      // A tenth of a cycle over the baseline at order 4: condition 5.6e8 (double precision).
      {"period 10x the baseline, order 4", sinusoidOverTenDays(), 2400.0, 4},
      // 10^-3 cycle at order 1: condition 1.3e4, above 4096.
      {"period 1000x the baseline, order 1", sinusoidOverTenDays(), 240000.0, 1},
  };
}

TEST_P(Undetermined, IsNotDeterminedWhereToleranceZeroGaveADsp) {
  const UndeterminedCase c = undeterminedCases()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.name);
  const TrialFit before = fitAtToleranceZero(c.set, c.periodHours, c.order);
  EXPECT_EQ(before.status, 0) << "the fault: rounding counted as information";
  const std::vector<double> periods{c.periodHours};
  const std::vector<ScanPoint> scan = scanPeriods(c.set, periods, c.order, 1);
  ASSERT_EQ(scan.size(), 1u);
  EXPECT_EQ(scan[0].fitStatus(), FitStatus::notDetermined);
  EXPECT_GT(scan[0].status, 0);
  EXPECT_LT(scan[0].status, c.set.NLC() + 2 * c.order);
  EXPECT_TRUE(std::isnan(scan[0].dsp) && std::isnan(scan[0].pe) && std::isnan(scan[0].chiSquare));
  EXPECT_EQ(statusName(scan[0].fitStatus()), "not determined");
  // The double-precision evaluation agrees that there is nothing to determine, or finds the
  // condition above 4096.
  const DoubleFit reference = fitInDouble(c.set, c.periodHours, c.order);
  EXPECT_TRUE(!reference.determined || reference.condition > 4096) << reference.condition;
}

INSTANTIATE_TEST_SUITE_P(Cases, Undetermined, ::testing::Range(0, 4));

TEST(Determined, WellPosedFitsBeyondTheBaselineKeepTheirBits) {
  // Conditions of 1.4 to 555: the tolerance changes nothing, to the bit.
  const ObservationSet set = sinusoidOverTenDays();
  for (const auto& [period, order] : std::vector<std::pair<double, std::int32_t>>{
           {55.2, 1}, {55.2, 4}, {240.0, 1}, {2400.0, 1}, {480.0, 4}}) {
    const TrialFit before = fitAtToleranceZero(set, period, order);
    const TrialFit now = fitAt(set, period, order);
    ASSERT_EQ(now.status, 0) << period << " h, order " << order;
    EXPECT_EQ(now.DSP, before.DSP);
    EXPECT_EQ(now.coefficients, before.coefficients);
  }
}

TEST(Determined, ScansSideBySideJudgeAsOneFitAtATime) {
  // Periods from 1 to 4.2 baselines at order 4 cross the tolerance (condition 555 at 2, 1.7e6 at
  // 5): the fits solved side by side in a scan give each fit's own status and bits.
  const ObservationSet set = sinusoidOverTenDays();
  std::vector<double> periods;
  for (int i = 0; i < 64; ++i) periods.push_back(240.0 + 12.0 * i);
  const std::vector<ScanPoint> scan = scanPeriods(set, periods, 4, 3);
  std::size_t undetermined = 0;
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const TrialFit alone = fitAt(set, periods[i], 4);
    EXPECT_EQ(scan[i].status, alone.status) << periods[i];
    if (alone.status == 0) {
      EXPECT_EQ(scan[i].dsp, alone.DSP);
    }
    undetermined += scan[i].fitStatus() == FitStatus::notDetermined;
  }
  EXPECT_GT(undetermined, 10u);
  EXPECT_LT(undetermined, periods.size() - 10);
}

TEST(Variability, ConstantAndNoiseWithinTheErrorsDoNotVary) {
  const ObservationSet flat = observations(60, [](int i) { return 55000.0 + 0.1 * i; },
                                           [](int, double) { return 12.345; }, 0.01);
  const Variability constant = variabilityOf(flat);
  EXPECT_EQ(constant.chiSquare, 0.0);
  EXPECT_EQ(constant.degreesOfFreedom, 59);
  EXPECT_EQ(constant.probability, 1.0);
  EXPECT_FALSE(constant.varies);

  std::mt19937 random(7);
  const ObservationSet noise = observations(
      60, [](int i) { return 55000.0 + 0.1 * i; }, [&](int, double) { return 12 + 0.01 * gauss(random); }, 0.01);
  EXPECT_FALSE(variabilityOf(noise).varies);
  EXPECT_GT(variabilityOf(noise).probability, 0.001);

  const Variability star = variabilityOf(sinusoidOverTenDays());
  EXPECT_TRUE(star.varies);
  EXPECT_LT(star.probability, 1e-10);
}

TEST(Variability, ThresholdIsTheChiSquareQuantileAtOneInAThousand) {
  // Two light curves of 3 points (4 degrees of freedom): the 0.999 quantile of chi^2(4) is
  // 18.467. Deviations +-d about each mean with errors 1 give chi^2 = 4 d^2 (two points at
  // +-d, one at the mean, twice).
  for (const auto& [d, varies] : std::vector<std::pair<double, bool>>{{2.14, false}, {2.16, true}}) {
    import::ImportedSet set;
    set.title = "TWO";
    for (int c = 0; c < 2; ++c) {
      import::ImportedCurve curve;
      curve.label = c ? "B" : "A";
      for (int i = 0; i < 3; ++i)
        curve.observations.push_back({.time = 55000.0 + c + 0.1 * i, .magnitude = 10 + (i - 1) * d, .uncertainty = 1.0});
      set.curves.push_back(curve);
    }
    const Variability v = variabilityOf(import::observationSetFrom(set));
    EXPECT_EQ(v.degreesOfFreedom, 4);
    EXPECT_NEAR(v.chiSquare, 4 * d * d, 1e-3);
    EXPECT_EQ(v.varies, varies) << d;
  }
}

TEST(Search, ConstantMagnitudesGiveNoMinimumWhereTheScanHadOne) {
  std::mt19937 random(4);
  std::vector<double> times(120);
  for (double& t : times) t = 59000.0 + 3 * uniform(random);
  std::sort(times.begin(), times.end());
  const ObservationSet flat = observations(120, [&](int i) { return times[static_cast<std::size_t>(i)]; },
                                           [](int, double) { return 12.345; }, 0.01);
  SearchOptions options;
  options.grid = testing::gridOf(2, 20, 4);
  options.compare = true;
  options.workers = 2;
  const SearchResult result = search(flat, options);
  EXPECT_FALSE(result.variability.varies);
  EXPECT_TRUE(result.minima.empty());
  EXPECT_FALSE(result.comparison.has_value());
  EXPECT_GT(result.scanned, 1000u);
}

// A sinusoid of 0.1 mag, noise 0.02 = its errors, over 30 days: DSP 1 in double precision.
ObservationSet manyObservations(int count) {
  std::mt19937 random(1);
  std::vector<double> times(static_cast<std::size_t>(count));
  for (double& t : times) t = 58000.0 + 30 * uniform(random);
  std::sort(times.begin(), times.end());
  return observations(
      count, [&](int i) { return times[static_cast<std::size_t>(i)]; },
      [&](int, double t) { return 14.5 + 0.1 * std::sin(2 * M_PI * t / 0.3123) + 0.02 * gauss(random); }, 0.02);
}

TEST(DoubleCheck, AgreesWithinTheBoundUpToTenThousandObservations) {
  for (const int count : {1000, 10000}) {
    const ObservationSet set = manyObservations(count);
    const TrialFit fit = fitAt(set, 0.3123 * 24, 1);
    const PrecisionCheck check = checkPrecision(set, 0.3123 * 24, 1, fit);
    ASSERT_TRUE(check.checked);
    EXPECT_FALSE(check.usesDouble) << check.reason;
    EXPECT_LT(check.difference, check.bound / 4) << count;  // measured: 0.14 of it at 1,000
    EXPECT_NEAR(check.reference.dsp, 1.0, 0.05);
    // The same model: the coefficients agree to the 32-bit fit's precision.
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(check.reference.coefficients[j], fit.coefficients[j], 2e-4);
  }
}

TEST(DoubleCheck, HundredThousandObservationsAreRefinedInDoublePrecision) {
  const ObservationSet set = manyObservations(100000);
  const double period = 0.3123 * 24;
  const TrialFit fit = fitAt(set, period, 1);
  const PrecisionCheck check = checkPrecision(set, period, 1, fit);
  ASSERT_TRUE(check.checked);
  EXPECT_TRUE(check.usesDouble);
  EXPECT_GT(std::abs(fit.DSP - 1.0f), 0.1f) << "the 32-bit sums have lost the DSP";
  EXPECT_GT(check.difference, 3 * check.bound);
  EXPECT_NEAR(check.reference.dsp, 1.0, 0.01);

  const std::vector<double> grid = makeGrid(testing::gridOf(7.45, 7.55, 1), baselineDays(set));
  const std::vector<ScanPoint> scan = scanPeriods(set, grid, 1, 2);
  std::size_t lowest = 0;
  for (std::size_t i = 0; i < scan.size(); ++i)
    if (scan[i].fitted() && (!scan[lowest].fitted() || scan[i].dsp < scan[lowest].dsp)) lowest = i;
  const RefinedMinimum refined = refineMinimum(set, scan, lowest, 1, set.NTOT() - 3.0, true, 2);
  EXPECT_TRUE(refined.doublePrecision);
  EXPECT_NE(refined.precisionReason.find("beyond the"), std::string::npos) << refined.precisionReason;
  EXPECT_TRUE(refined.fitted);
  EXPECT_NEAR(refined.dsp, 1.0f, 0.01f);
  ASSERT_TRUE(refined.sigma.has_value());
  EXPECT_LT(std::abs(refined.period - period), 3 * *refined.sigma + 1e-8);
}

}  // namespace
}  // namespace lcfit::analysis
