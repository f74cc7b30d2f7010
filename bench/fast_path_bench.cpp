// One fit of a 1,000-observation light curve at order 4 (the shape of a typical scan step) on
// the fast path and on the reference path, and the share of values the fast path recomputed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fit/fast_path.h"
#include "fit/fit_once.h"

namespace {

// The seed is fixed, so each call builds the same set and both paths are timed on equal data. The
// times come in random order over 60 days, and T0 near their middle keeps centredTime between
// -30.5 and 29.5.
lcfit::ObservationSet scanSet() {
  lcfit::ObservationSet set;
  set.T0 = 55030.5;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> day(55000.0, 55060.0);
  lcfit::LightCurve curve;
  curve.count = 1000;
  set.lightCurves.push_back(curve);
  for (int n = 0; n < 1000; ++n) {
    lcfit::Observation obs;
    obs.time = day(rng);
    obs.centredTime = obs.time - set.T0;
    // Times are in days and the signal's period is 7.3 hours, so one day holds 24 / 7.3 = 3.29
    // cycles.
    obs.magnitude = static_cast<float>(12.0 + 0.3 * std::sin(obs.time * 24.0 / 7.3 * 6.283185307));
    obs.uncertainty = 0.01f;
    obs.weightedMagnitude = obs.magnitude / obs.uncertainty;
    set.observations.push_back(obs);
  }
  set.weightedMeanError = 0.01f / std::sqrt(1000.0f);
  return set;
}

// On a machine without the kernels this returns before chooseFastPath, so a skipped run leaves the
// chosen path as it was.
void fitOnPath(benchmark::State& state, bool fast) {
  if (fast && !lcfit::fastKernelsSupported()) {
    state.SkipWithError("no AVX2/FMA");
    return;
  }
  lcfit::chooseFastPath(fast);
  const lcfit::ObservationSet set = scanSet();
  lcfit::FitSettings settings;
  settings.fitOrder = 4;
  settings.period = 7.0;
  lcfit::FitTables tables;
  lcfit::FitSolution solution;
  // The counts are compared before and after the loop, so values counted by earlier runs do not
  // enter the share.
  const auto before = lcfit::fastPathCounts(lcfit::FastKernel::Arithmetic);
  for (auto _ : state) {
    // The period moves before each fit, so no two fits repeat the same work: 7.0003, 7.0006 and so
    // on.
    settings.period += 0.0003;
    benchmark::DoNotOptimize(lcfit::fitOnce(set, settings, tables, solution));
  }
  const auto after = lcfit::fastPathCounts(lcfit::FastKernel::Arithmetic);
  // A run that counted no values gets no counter, which also keeps the division from being by
  // zero.
  if (after.values > before.values) {
    state.counters["recomputed share"] =
        static_cast<double>(after.recomputed - before.recomputed) / static_cast<double>(after.values - before.values);
  }
  // BM_ScanStepsTogether chooses no path itself, so a reference run must not leave its choice
  // behind.
  lcfit::chooseFastPath(true);
}

// The same steps, state.range(0) trials fitted together; time per trial.
void BM_ScanStepsTogether(benchmark::State& state) {
  if (!lcfit::fastKernelsSupported()) {
    state.SkipWithError("no AVX2/FMA");
    return;
  }
  const auto count = static_cast<std::size_t>(state.range(0));
  const lcfit::ObservationSet set = scanSet();
  std::vector<lcfit::Trial> trials(count);
  std::vector<lcfit::FitTables> tables(count);
  std::vector<lcfit::TrialFit> fits(count);
  std::vector<lcfit::FitTables*> tablePointers;
  std::vector<lcfit::TrialFit*> fitPointers;
  for (std::size_t i = 0; i < count; ++i) {
    // The pointers stay valid because tables and fits already have their final size; entry i of
    // each belongs to trial i.
    tablePointers.push_back(&tables[i]);
    fitPointers.push_back(&fits[i]);
  }
  double period = 7.0;
  for (auto _ : state) {
    for (lcfit::Trial& trial : trials) {
      // The period runs on from group to group: with a count of 4 the first group ends at 7.0012
      // and the next starts at 7.0015.
      period += 0.0003;
      trial = lcfit::Trial{.step = 1, .fitOrder = 4, .period = period, .solverTolerance = lcfit::FitSettings{}.solverTolerance};
    }
    lcfit::fitTrials(set, trials, tablePointers, fitPointers);
    benchmark::DoNotOptimize(fits.data());
  }
  // One iteration fits a whole group, so the item rate counts trials: 100 iterations of 8 are 800
  // items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_ScanStepFastPath(benchmark::State& state) { fitOnPath(state, true); }
void BM_ScanStepReferencePath(benchmark::State& state) { fitOnPath(state, false); }

BENCHMARK(BM_ScanStepFastPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanStepsTogether)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanStepReferencePath)->Unit(benchmark::kMicrosecond);

}  // namespace
