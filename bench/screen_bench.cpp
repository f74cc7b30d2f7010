// Cost of the screen of a scan (analysis/screen.h) on one thread, per trial: one light curve of
// 300, 1,000 and 3,000 observations at order 4, and 280 observations on 64 nights at order 3, on
// the widest vector unit the machine runs; 1,000 observations also on AVX2 and the portable code.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "analysis/screen.h"

namespace {

lcfit::ObservationSet makeSet(int curves, int perCurve, double spanDays) {
  lcfit::ObservationSet set;
  set.T0 = 50000.5;
  for (int c = 0; c < curves; ++c) {
    lcfit::LightCurve curve;
    curve.count = perCurve;
    set.lightCurves.push_back(curve);
    for (int n = 0; n < perCurve; ++n) {
      const double time = 50000.0 + spanDays * (curves > 1 ? (c + 0.3 * n / perCurve) / curves
                                                             : static_cast<double>(n) / perCurve);
      lcfit::Observation obs;
      obs.time = time;
      obs.centredTime = time - set.T0;
      obs.magnitude = static_cast<float>(10.0 + 0.1 * c + 0.3 * std::sin(time * 2.4) + 0.01 * std::sin(n * 7.7));
      obs.uncertainty = 0.01f;
      obs.weightedMagnitude = obs.magnitude / obs.uncertainty;
      set.observations.push_back(obs);
    }
  }
  set.weightedMeanError = 0.01f / std::sqrt(static_cast<float>(curves * perCurve));
  return set;
}

void screenOneThread(benchmark::State& state, int curves, int perCurve, double spanDays, int order,
                     std::optional<lcfit::analysis::ScreenTarget> target = std::nullopt) {
  if (!lcfit::analysis::chooseScreenTarget(target)) {
    state.SkipWithError("this machine does not run that vector unit");
    return;
  }
  const lcfit::ObservationSet set = makeSet(curves, perCurve, spanDays);
  std::vector<double> periods(8192);
  for (std::size_t i = 0; i < periods.size(); ++i) periods[i] = 24.0 / (3.0 - 1e-5 * static_cast<double>(i));
  for (auto _ : state) benchmark::DoNotOptimize(lcfit::analysis::screenTrials(set, periods, order, 1));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(periods.size()));
  lcfit::analysis::chooseScreenTarget(std::nullopt);
}

BENCHMARK_CAPTURE(screenOneThread, obs300_order4, 1, 300, 1800.0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenOneThread, obs1000_order4, 1, 1000, 60.0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenOneThread, obs3000_order4, 1, 3000, 60.0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenOneThread, nights64_obs280_order3, 64, 4, 1800.0, 3)->Unit(benchmark::kMillisecond);
// The narrower vector units on the same machine (the widest it runs is the default above).
BENCHMARK_CAPTURE(screenOneThread, obs1000_order4_avx2, 1, 1000, 60.0, 4, lcfit::analysis::ScreenTarget::avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenOneThread, obs1000_order4_portable, 1, 1000, 60.0, 4, lcfit::analysis::ScreenTarget::portable)
    ->Unit(benchmark::kMillisecond);

}  // namespace
