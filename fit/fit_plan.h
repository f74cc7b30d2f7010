#pragma once
// The trials of one fit run, in order: the period and order of each step, worked out from the
// settings at the start of the run by the same advance that the run applies after every fit.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fit/fit_settings.h"

namespace lcfit {

// One step of a run: everything its fit depends on besides the observations.
struct Trial {
  std::int32_t step = 1;  // 1 to scanLength
  std::int32_t fitOrder = 0;
  double period = 0.0;    // hours; may be zero or negative, which ends the run at this step
  float solverTolerance = 0.0f;
};

struct FitPlan {
  FitSettings next;       // the settings as they will stand before the next step
  std::int32_t step = 0;  // steps handed out so far
  std::int32_t steps = 0;
  // A plan of given trials (a command's grid) instead of the dialogue's advance: trial i is
  // step i + 1. Shared, since plans are copied.
  std::shared_ptr<const std::vector<Trial>> trials;
};

FitPlan planRun(const FitSettings& settings);

// A plan that hands out exactly these trials, in this order (their steps renumbered 1, 2, ...).
FitPlan planTrials(std::vector<Trial> trials);

// The largest order among the steps not yet handed out (the one that sizes the tables).
std::int32_t largestOrderLeft(const FitPlan& plan);

// The next trial, or nothing after the last step. Every step is planned as if all before it
// succeeded; where the run really ends is decided when the fits are written.
std::optional<Trial> nextTrial(FitPlan& plan);

// The settings after one successful step: the order (zero increment), the increment (ratio
// scan) and the period, in this order.
void advanceSettings(FitSettings& settings);

}  // namespace lcfit
