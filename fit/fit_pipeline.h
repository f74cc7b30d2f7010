#pragma once
// The fits of one run on several workers, handed on strictly in order: each worker fits the
// next trial of the plan in tables of its own and renders its texts, and the caller's thread
// takes the results one by one, in step order, as soon as the one it waits for is ready.

#include <cstdint>
#include <functional>
#include <span>

#include "fit/fit_once.h"
#include "fit/fit_plan.h"
#include "fit/fit_tables.h"
#include "fit/trial_text.h"
#include "input/observation_set.h"

namespace lcfit {

// Renders the texts of a trial right after its fit, on the thread that made it; called on
// several threads at once, each with a text of its own.
using RenderFit = std::function<void(const Trial&, const TrialFit&, FitText&)>;

// The stage that takes the computed trials in order; it returns false to end the run there.
// Trials computed beyond that point are dropped unseen.
using TakeFit = std::function<bool(const Trial&, const TrialFit&, const FitText&)>;

// Runs the plan to its end or until `take` ends it. A trial whose period is not positive is
// neither fitted nor rendered. `render` may be empty: the texts then reach `take` unrendered.
// With one worker every fit is made on the
// caller's thread, in `tables` (and, for the few trials fitted together, tables of its own), right
// before it is taken: the plain order of a run. Otherwise the first worker uses `tables` and the
// others tables of their own; each worker fits up to fitsTogether() consecutive trials together,
// and at most eight trials per worker (twice as many as it fits together, where that is more) are
// computed ahead of the one being taken. Every worker's tables are made before it
// starts; workers whose tables do not fit in the memory the process may use are not started
// (the run has the same bits with fewer workers). A fit that throws, or a `take` that throws,
// ends the run; the exception reaches the caller once every worker has stopped, and only after
// all the trials before it were taken.
void runPipeline(const ObservationSet& set, FitPlan plan, std::int32_t workers, FitTables& tables,
                 const RenderFit& render, const TakeFit& take);

// One computed trial as the writing stage sees it; valid during the call that hands it on.
struct ComputedTrial {
  const Trial* trial;
  const TrialFit* fit;
  const FitText* text;
};

// The stage that takes the computed trials in order, all those that are ready at once: a run
// of consecutive steps, the oldest first, never empty. It returns false to end the run after
// them (it may leave the later ones of the run unwritten); trials computed beyond are dropped.
using TakeFits = std::function<bool(std::span<const ComputedTrial>)>;

// As runPipeline, handing on the trials in runs: with one worker each trial alone, right after
// its fit; otherwise every trial ready in order when the stage asks, at most four per worker,
// so that the workers can fill the other half of the slots meanwhile. A fit that throws ends
// the run before its trial, once the trials before it were taken.
void runPipelineInRuns(const ObservationSet& set, FitPlan plan, std::int32_t workers, FitTables& tables,
                       const RenderFit& render, const TakeFits& take);

// Workers for the fits of a run: LCFIT_THREADS when it holds a whole number from 1 up (at most
// 1024), else the number of CPUs this process may run on.
std::int32_t fitWorkerCount();

// At most `workers`, no more than the run has steps, and no more than half the machine's memory
// holds tables for (one fit's tables at the largest order of the run per worker).
std::int32_t workersForRun(std::int32_t workers, const ObservationSet& set, const FitPlan& plan);

}  // namespace lcfit
