// Cost of one fit on large observation sets: 200,000 observations in 20 light curves at order 10,
// and 5,000 observations in 500 light curves at order 2.
#include <benchmark/benchmark.h>

#include <cmath>

#include "fit/fit_once.h"

namespace {

// Observations are stored curve after curve, and each curve records just its count, so the two
// lists must be filled in the same order.
lcfit::ObservationSet makeSet(int curves, int perCurve) {
  lcfit::ObservationSet set;
  set.T0 = 50000.5;
  double time = 50000.0;
  for (int c = 0; c < curves; ++c) {
    lcfit::LightCurve curve;
    curve.count = perCurve;
    set.lightCurves.push_back(curve);
    // The time is not reset between curves, so they follow one another without overlap: 200,000
    // steps of 0.0013 span 260 days.
    for (int n = 0; n < perCurve; ++n, time += 0.0013) {
      lcfit::Observation obs;
      obs.time = time;
      obs.centredTime = time - set.T0;
      // Each curve lies 0.1 magnitude fainter than the one before, which gives every curve a zero
      // point of its own.
      obs.magnitude = static_cast<float>(10.0 + 0.1 * c + 0.3 * std::sin(time * 2.4));
      obs.uncertainty = 0.01f;
      obs.weightedMagnitude = obs.magnitude / obs.uncertainty;
      set.observations.push_back(obs);
    }
  }
  // With equal uncertainties the error of the weighted mean is sigma / sqrt(n), about 0.0000224
  // for 200,000 observations.
  set.weightedMeanError = 0.01f / std::sqrt(static_cast<float>(curves * perCurve));
  return set;
}

void fitLarge(benchmark::State& state, int curves, int perCurve, int order) {
  const lcfit::ObservationSet set = makeSet(curves, perCurve);
  lcfit::FitSettings settings;
  settings.fitOrder = order;
  lcfit::FitTables tables;
  lcfit::FitSolution solution;
  // Every iteration repeats the same fit at the default period, reusing the same tables and
  // solution.
  for (auto _ : state) {
    benchmark::DoNotOptimize(lcfit::fitOnce(set, settings, tables, solution));
  }
  state.counters["observations"] = curves * perCurve;
}

void BM_Fit200kObservationsOrder10(benchmark::State& state) { fitLarge(state, 20, 10000, 10); }
void BM_Fit20kObservationsOrder10(benchmark::State& state) { fitLarge(state, 1, 20000, 10); }
void BM_Fit5000Observations500CurvesOrder2(benchmark::State& state) { fitLarge(state, 500, 10, 2); }

BENCHMARK(BM_Fit200kObservationsOrder10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit20kObservationsOrder10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit5000Observations500CurvesOrder2)->Unit(benchmark::kMillisecond);

}  // namespace
