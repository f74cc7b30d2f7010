// Several signals: prewhitening with the zero points kept, the signal-to-noise stop, the joint fit
// of all of them and its uncertainties.
#include "analysis/signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/search.h"
#include "synthetic_stars.h"

namespace lcfit::analysis {
namespace {

// `nights` nights over `spanDays`, `perNight` observations each within 0.3 d.
std::vector<double> nightlyTimes(int nights, int perNight, int spanDays, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> within(0.0, 0.3);
  std::vector<double> times;
  for (int n = 0; n < nights; ++n) {
    const double start = 55000.3 + std::floor(double(n) * spanDays / nights);
    std::vector<double> night;
    for (int k = 0; k < perNight; ++k) night.push_back(start + within(random));
    std::sort(night.begin(), night.end());
    times.insert(times.end(), night.begin(), night.end());
  }
  return times;
}

double cycles(double t, double periodHours) { return (t - 55000.0) * 24.0 / periodHours; }

SearchResult withSignals(const ObservationSet& set, double shortest, double longest, std::int32_t order,
                         std::int32_t signals, Grouping grouping = Grouping::LightCurves) {
  SearchOptions options;
  options.grid = testing::gridOf(shortest, longest, order);
  options.minima = 3;
  options.compare = false;
  options.signals = signals;
  options.grouping = grouping;
  return search(set, options);
}

void expectWithinSigma(const Signal& signal, double period) {
  ASSERT_TRUE(signal.sigma);
  EXPECT_LT(*signal.sigma, period * 5e-4);
  EXPECT_NEAR(signal.period, period, 3 * *signal.sigma);
}

TEST(Signals, ADoubleModePulsatorHasBothModesAndNothingMore) {
  const double first = 2.0, second = 2.0 / 0.773;
  const auto magnitude = [&](double t) {
    return 12.0 + 0.10 * std::sin(2 * M_PI * cycles(t, first)) + 0.05 * std::sin(2 * M_PI * cycles(t, second) + 1.0);
  };
  const ObservationSet set = testing::starAt(nightlyTimes(40, 20, 100, 3), magnitude, 0.01, 4);
  const SearchResult result = withSignals(set, 1.5, 4.0, 1, 4);
  ASSERT_TRUE(result.signals);
  const SignalsResult& signals = *result.signals;
  ASSERT_EQ(signals.signals.size(), 2u) << signals.stop;
  expectWithinSigma(signals.signals[0], first);
  expectWithinSigma(signals.signals[1], second);
  EXPECT_NEAR(signals.signals[0].amplitude, 0.20, 4 * *signals.signals[0].amplitudeSigma);
  EXPECT_NEAR(signals.signals[1].amplitude, 0.10, 4 * *signals.signals[1].amplitudeSigma);
  EXPECT_GT(signals.signals[1].snr, 20.0);
  EXPECT_EQ(signals.signals[1].combination, "");
  EXPECT_TRUE(signals.converged);
  // The third peak is noise: it stops the search.
  EXPECT_EQ(signals.stop.rfind("signal 3 at ", 0), 0u) << signals.stop;
  EXPECT_NE(signals.stop.find("below 4"), std::string::npos);
}

TEST(Signals, RotationAndOrbitShareTheNightlyZeroPoints) {
  // A double-peaked rotation of 3.3 h and mutual events every 17.5 h, with an offset of up to
  // 0.1 mag each night: with a zero point a night both periods come out.
  const double rotation = 3.3, orbit = 17.5;
  std::mt19937 random(9);
  std::uniform_real_distribution<double> offset(-0.1, 0.1);
  std::vector<double> offsets(200);
  for (double& o : offsets) o = offset(random);
  const auto magnitude = [&](double t) {
    const double night = offsets[static_cast<std::size_t>(std::floor(t - 55000.0))];
    double phase = std::fmod(cycles(t, orbit), 1.0);
    phase = std::min(phase, 1.0 - phase);
    return 14.0 + night + 0.15 * std::cos(4 * M_PI * cycles(t, rotation)) +
           0.08 * std::exp(-0.5 * (phase / 0.12) * (phase / 0.12));
  };
  const ObservationSet set = testing::starAt(nightlyTimes(20, 20, 40, 5), magnitude, 0.01, 6);
  const SearchResult result = withSignals(set, 2.5, 24.0, 4, 2, Grouping::Nights);
  ASSERT_TRUE(result.signals);
  const SignalsResult& signals = *result.signals;
  ASSERT_EQ(signals.signals.size(), 2u) << signals.stop;
  expectWithinSigma(signals.signals[0], rotation);
  expectWithinSigma(signals.signals[1], orbit);
}

TEST(Signals, PureNoiseHasNoSecondSignal) {
  // Noise twice the quoted uncertainties, so that the magnitudes vary beyond them (noise within
  // them is constant data: no period at all) and the search runs.
  const ObservationSet set =
      testing::starAt(nightlyTimes(30, 10, 60, 7), [](double) { return 12.0; }, 0.02, 8);
  const SearchResult result = withSignals(set, 2.0, 20.0, 2, 3);
  ASSERT_TRUE(result.variability.varies);
  ASSERT_TRUE(result.signals);
  EXPECT_LE(result.signals->signals.size(), 1u);
  EXPECT_NE(result.signals->stop.find("signal-to-noise ratio"), std::string::npos) << result.signals->stop;
}

TEST(Signals, JointFitUncertaintiesAgreeWithTheFormulasForWhiteNoise) {
  // One sinusoid of semi-amplitude A in noise s at N points: sigma(f) = sqrt(2) s / (2 pi A
  // sqrt(N) sigma_t), sigma of the semi-amplitude sqrt(2 / N) s (Montgomery & O'Donoghue 1999,
  // with the spread of the times sigma_t for the baseline of even sampling).
  const double period = 5.1, a = 0.05, s = 0.01;
  const std::vector<double> times = nightlyTimes(50, 12, 200, 11);
  const ObservationSet set = testing::starAt(
      times, [&](double t) { return 12.0 + a * std::sin(2 * M_PI * cycles(t, period)); }, s, 12);
  const double frequency = 24.0 / period;
  const double start[] = {frequency * (1 + 2e-6)};
  const std::int32_t orders[] = {1};
  const JointFit fit = jointFit(set, start, orders);
  ASSERT_TRUE(fit.fitted);
  EXPECT_TRUE(fit.converged);
  double mean = 0.0, square = 0.0;
  for (const double t : times) mean += t / times.size();
  for (const double t : times) square += (t - mean) * (t - mean) / times.size();
  const double n = double(times.size());
  const double sigmaF = std::sqrt(2.0) * s / (2 * M_PI * a * std::sqrt(n) * std::sqrt(square));
  EXPECT_NEAR(std::sqrt(fit.covariance[2 * 3 + 2]), sigmaF, 0.1 * sigmaF);
  EXPECT_NEAR(fit.frequencies[0], frequency, 4 * sigmaF);
  const double sigmaA = std::sqrt(2.0 / n) * s;
  EXPECT_NEAR(std::sqrt(fit.covariance[0]), sigmaA, 0.1 * sigmaA);
  EXPECT_NEAR(std::sqrt(fit.covariance[1 * 3 + 1]), sigmaA, 0.1 * sigmaA);
}

TEST(Signals, CombinationsOfEarlierFrequencies) {
  std::vector<Signal> earlier(2);
  earlier[0].frequency = 10.0;
  earlier[0].frequencySigma = 1e-4;
  earlier[1].frequency = 13.0;
  earlier[1].frequencySigma = 1e-4;
  EXPECT_EQ(combinationOf(earlier, 23.0001, 1e-4), "f1+f2");
  EXPECT_EQ(combinationOf(earlier, 3.0, 1e-4), "f2-f1");
  EXPECT_EQ(combinationOf(earlier, 7.0, 1e-4), "2f1-f2");
  EXPECT_EQ(combinationOf(earlier, 20.0, 1e-4), "2f1");
  EXPECT_EQ(combinationOf(earlier, 23.01, 1e-4), "");
}

}  // namespace
}  // namespace lcfit::analysis
