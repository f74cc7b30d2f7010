/*
 * Hands out the trials of a run one at a time, either by advancing the plan's own copy of the
 * settings or by reading a given list. The step counter drives both: it is the index of the next
 * trial and, once raised, the number of the one handed out.
 */
#include "fit/fit_plan.h"

#include <algorithm>

#include "records/rounding.h"

namespace lcfit {

void advanceSettings(FitSettings& settings) {
  // The increment is tested before the ratio changes it and is added to the period last: a ratio
  // scan at period 10 with increment 0.5 and ratio 2 goes to 11, then 13.
  if (settings.scanIncrement == 0.0) settings.fitOrder += 1;
  if (settings.orderEntry < 0) {
    settings.scanIncrement = rounded::product<double>(settings.scanIncrement, settings.scanRatio);
  }
  settings.period = rounded::sum<double>(settings.period, settings.scanIncrement);
}

FitPlan planRun(const FitSettings& settings) {
  return FitPlan{.next = settings, .step = 0, .steps = settings.scanLength, .trials = nullptr};
}

FitPlan planTrials(std::vector<Trial> trials) {
  std::int32_t step = 0;
  for (Trial& trial : trials) trial.step = ++step;
  FitPlan plan;
  plan.steps = step;
  plan.trials = std::make_shared<const std::vector<Trial>>(std::move(trials));
  return plan;
}

std::int32_t largestOrderLeft(const FitPlan& plan) {
  if (plan.trials) {
    std::int32_t largest = 0;
    for (std::size_t i = static_cast<std::size_t>(plan.step); i < plan.trials->size(); ++i) {
      largest = std::max(largest, (*plan.trials)[i].fitOrder);
    }
    return largest;
  }
  // Order stepping raises the order by one per step; the largest tables come last.
  return plan.next.scanIncrement == 0.0 ? plan.next.fitOrder + std::max(plan.steps - plan.step - 1, 0)
                                        : plan.next.fitOrder;
}

std::optional<Trial> nextTrial(FitPlan& plan) {
  if (plan.step >= plan.steps) return std::nullopt;
  if (plan.trials) return (*plan.trials)[static_cast<std::size_t>(plan.step++)];
  plan.step += 1;
  const Trial trial{.step = plan.step,
                    .fitOrder = plan.next.fitOrder,
                    .period = plan.next.period,
                    .solverTolerance = plan.next.solverTolerance};
  // Advanced only after the trial was copied, so the first step uses the settings unchanged.
  advanceSettings(plan.next);
  return trial;
}

}  // namespace lcfit
