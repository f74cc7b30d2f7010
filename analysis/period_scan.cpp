#include "analysis/period_scan.h"

#include "fit/fit_pipeline.h"
#include "fit/fit_settings.h"

namespace lcfit::analysis {

ScanPoint pointOf(double period, std::int32_t order, const TrialFit& fit) {
  ScanPoint point;
  point.period = period;
  point.order = order;
  point.status = fit.status;
  point.tablesTooLarge = fit.tablesTooLarge;
  if (point.fitted()) {
    point.dsp = fit.DSP;
    point.pe = fit.PE;
  }
  return point;
}

std::size_t scanTrials(const ObservationSet& set, std::span<const double> periods, std::int32_t order,
                       std::int32_t workers, const ScanSink& sink) {
  const float tolerance = FitSettings{}.solverTolerance;
  std::vector<Trial> trials;
  trials.reserve(periods.size());
  for (const double period : periods) {
    trials.push_back(Trial{.step = 0, .fitOrder = order, .period = period, .solverTolerance = tolerance});
  }
  FitPlan plan = planTrials(std::move(trials));
  const std::int32_t used = workersForRun(workers, set, plan);
  FitTables tables;
  std::size_t taken = 0;
  runPipeline(set, std::move(plan), used, tables, RenderFit{},
              [&](const Trial& trial, const TrialFit& fit, const FitText&) {
                ++taken;
                return sink(pointOf(trial.period, trial.fitOrder, fit));
              });
  return taken;
}

std::vector<ScanPoint> scanPeriods(const ObservationSet& set, std::span<const double> periods,
                                   std::int32_t order, std::int32_t workers) {
  std::vector<ScanPoint> points;
  points.reserve(periods.size());
  scanTrials(set, periods, order, workers, [&points](const ScanPoint& point) {
    points.push_back(point);
    return true;
  });
  return points;
}

TrialFit fitAt(const ObservationSet& set, double period, std::int32_t order) {
  FitTables tables;
  TrialFit fit;
  fitTrial(set, Trial{.step = 1, .fitOrder = order, .period = period, .solverTolerance = FitSettings{}.solverTolerance},
           tables, fit);
  return fit;
}

}  // namespace lcfit::analysis
