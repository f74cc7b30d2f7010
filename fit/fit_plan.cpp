#include "fit/fit_plan.h"

#include "records/rounding.h"

namespace lcfit {

void advanceSettings(FitSettings& settings) {
  if (settings.scanIncrement == 0.0) settings.fitOrder += 1;
  if (settings.orderEntry < 0) {
    settings.scanIncrement = rounded::product<double>(settings.scanIncrement, settings.scanRatio);
  }
  settings.period = rounded::sum<double>(settings.period, settings.scanIncrement);
}

FitPlan planRun(const FitSettings& settings) {
  return FitPlan{.next = settings, .step = 0, .steps = settings.scanLength};
}

std::optional<Trial> nextTrial(FitPlan& plan) {
  if (plan.step >= plan.steps) return std::nullopt;
  plan.step += 1;
  const Trial trial{.step = plan.step,
                    .fitOrder = plan.next.fitOrder,
                    .period = plan.next.period,
                    .solverTolerance = plan.next.solverTolerance};
  advanceSettings(plan.next);
  return trial;
}

}  // namespace lcfit
