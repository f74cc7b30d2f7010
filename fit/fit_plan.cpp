#include "fit/fit_plan.h"

namespace lcfit {

namespace {
using Wide = long double;
}  // namespace

void advanceSettings(FitSettings& settings) {
  if (settings.scanIncrement == 0.0) settings.fitOrder += 1;
  if (settings.orderEntry < 0) {
    settings.scanIncrement = static_cast<double>(static_cast<Wide>(settings.scanIncrement) *
                                                 static_cast<Wide>(settings.scanRatio));
  }
  settings.period = static_cast<double>(static_cast<Wide>(settings.period) +
                                        static_cast<Wide>(settings.scanIncrement));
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
